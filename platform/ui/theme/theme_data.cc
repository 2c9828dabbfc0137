#include "platform/ui/theme/theme_data.h"

#include <algorithm>
#include <locale>
#include <map>
#include <sstream>

#include "platform/ui/theme/color_scheme_builder.h"

namespace quorlen::ui {
namespace {

std::string cssFontList(const std::vector<std::string>& families) {
  static const std::vector<std::string> generic = {"serif", "sans-serif", "monospace", "cursive", "fantasy"};
  std::string out;
  for (const auto& family : families) {
    if (family.empty()) continue;
    if (!out.empty()) out += ", ";
    bool isGeneric = std::find(generic.begin(), generic.end(), family) != generic.end();
    if (isGeneric) {
      out += family;
      continue;
    }
    out += '"';
    for (char ch : family) {
      if (ch == '"' || ch == '\\') out += '\\';
      if (ch == '\n' || ch == '\r') continue;
      out += ch;
    }
    out += '"';
  }
  return out.empty() ? "sans-serif" : out;
}

struct TypeStyle {
  const char* name;
  int size;
  int weight;
};

// The Material 3 type scale.
constexpr TypeStyle kTypeScale[] = {
    {"display-large", 57, 400},   {"display-medium", 45, 400}, {"display-small", 36, 400}, {"headline-large", 32, 400},
    {"headline-medium", 28, 400}, {"headline-small", 24, 400}, {"title-large", 22, 400},   {"title-medium", 16, 500},
    {"title-small", 14, 500},     {"body-large", 16, 400},     {"body-medium", 14, 400},   {"body-small", 12, 400},
    {"label-large", 14, 500},     {"label-medium", 12, 500},   {"label-small", 11, 500},
};

// Replaces ${role} placeholders with the scheme's colours.
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  std::string out;
  out.reserve(text.size() + 1024);
  size_t pos = 0;
  while (true) {
    size_t start = text.find("${", pos);
    if (start == std::string::npos) break;
    size_t end = text.find('}', start);
    out.append(text, pos, start - pos);
    out += values.at(text.substr(start + 2, end - start - 2));
    pos = end + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

constexpr const char* kRules = R"css(
@define-color slate_panel ${slatePanel};
window, window.background, .page {
  background-color: ${background};
  color: ${onBackground};
}
.navigator, .navigator > stack { background-color: ${background}; }
.card {
  background-color: ${surface};
  color: ${onSurface};
  border: 1px solid ${outlineVariant};
  border-radius: 16px;
  padding: 16px;
}
separator, .divider { background-color: ${outlineVariant}; min-height: 1px; min-width: 1px; }

.muted { color: ${onSurfaceVariant}; }
.primary-text { color: ${primary}; }
.error-text { color: ${error}; }
.on-primary { color: ${onPrimary}; }

button {
  background-image: none;
  background-color: ${surfaceVariant};
  color: ${onSurfaceVariant};
  border: 1px solid ${outlineVariant};
  border-radius: 20px;
  padding: 8px 16px;
  box-shadow: none;
  text-shadow: none;
  -gtk-icon-shadow: none;
}
button:hover { background-color: shade(${surfaceVariant}, 0.96); }
button:active, button:checked { background-color: shade(${surfaceVariant}, 0.9); }
button.filled, button.suggested-action {
  background-color: ${primary};
  color: ${onPrimary};
  border-color: ${primary};
}
button.filled:hover, button.suggested-action:hover { background-color: shade(${primary}, 1.08); }
button.filled:active, button.suggested-action:active { background-color: shade(${primary}, 0.9); }
button.tonal {
  background-color: ${secondaryContainer};
  color: ${onSecondaryContainer};
  border-color: ${secondaryContainer};
}
button.outlined { background-color: transparent; color: ${primary}; border-color: ${outline}; }
button.text, button.flat { background-color: transparent; color: ${primary}; border-color: transparent; }
button.outlined:hover, button.text:hover, button.flat:hover { background-color: alpha(${primary}, 0.08); }
button.danger, button.destructive-action { background-color: ${error}; color: ${onError}; border-color: ${error}; }
button:disabled, button.filled:disabled, button.tonal:disabled, button.danger:disabled {
  background-color: alpha(${onSurface}, 0.12);
  color: alpha(${onSurface}, 0.38);
  border-color: transparent;
}

entry, textview text, spinbutton {
  background-image: none;
  background-color: ${surface};
  color: ${onSurface};
  caret-color: ${primary};
}
entry, spinbutton {
  border: 1px solid ${outline};
  border-radius: 8px;
  padding: 6px 12px;
  box-shadow: none;
}
entry:focus, spinbutton:focus { border-color: ${primary}; box-shadow: inset 0 0 0 1px ${primary}; }
entry.error { border-color: ${error}; box-shadow: inset 0 0 0 1px ${error}; }
entry:disabled { color: alpha(${onSurface}, 0.38); }
entry selection, textview text selection, label selection { background-color: alpha(${primary}, 0.3); color: ${onSurface}; }

check:checked, radio:checked, check:indeterminate {
  background-image: none;
  background-color: ${primary};
  color: ${onPrimary};
  border-color: ${primary};
}
switch { background-image: none; background-color: ${surfaceVariant}; border-color: ${outline}; }
switch:checked { background-color: ${primary}; border-color: ${primary}; }
switch slider { background-image: none; background-color: ${outline}; border-color: ${outline}; }
switch:checked slider { background-color: ${onPrimary}; border-color: ${onPrimary}; }
progressbar progress, scale highlight, levelbar block.filled {
  background-image: none;
  background-color: ${primary};
  border-color: ${primary};
}
progressbar trough, scale trough, levelbar trough {
  background-image: none;
  background-color: ${surfaceVariant};
  border-color: ${outlineVariant};
}
levelbar block.empty { background-image: none; background-color: transparent; border-color: transparent; }
spinner { color: ${primary}; }
scrollbar slider { background-color: alpha(${onSurface}, 0.4); }
tooltip, tooltip.background { background-color: ${inverseSurface}; color: ${onInverseSurface}; }

.scrim { background-color: alpha(${scrim}, 0.5); }
.dialog {
  background-color: ${surface};
  color: ${onSurface};
  border-radius: 28px;
  padding: 24px;
  margin: 40px;
  box-shadow: 0 6px 24px alpha(${shadow}, 0.3);
}
.bottom-sheet {
  background-color: ${surface};
  color: ${onSurface};
  border-radius: 28px 28px 0 0;
  padding: 16px 24px 24px 24px;
  box-shadow: 0 -2px 16px alpha(${shadow}, 0.25);
}
.bottom-sheet.transparent, .dialog.transparent {
  background-color: transparent;
  padding: 0;
  box-shadow: none;
}
.sheet-handle { background-color: alpha(${onSurface}, 0.4); border-radius: 3px; }
.snackbar {
  background-color: ${inverseSurface};
  color: ${onInverseSurface};
  border-radius: 8px;
  padding: 14px 16px;
  margin: 12px;
  box-shadow: 0 3px 10px alpha(${shadow}, 0.3);
}
)css";

// Selection marks: the current item of a tab strip is underlined and drawn
// in the primary colour.
constexpr const char* kSelectionRules = R"css(
.tab-strip > button.selected, .tab-strip > button.selected:hover {
  background-color: alpha(${primary}, 0.12);
  color: ${primary};
  box-shadow: inset 0 -3px ${primary};
}
.tab-strip > button.selected label { color: ${primary}; font-weight: bold; }
.tab-strip > button.selected image { color: ${primary}; }
)css";

// GTK's stock widgets, which otherwise keep the system theme's (light)
// colours inside either scheme. Selectors are grouped: the whole sheet is
// parsed at start-up.
constexpr const char* kStockWidgetRules = R"css(
@define-color theme_bg_color ${background};
@define-color theme_fg_color ${onBackground};
@define-color theme_base_color ${surface};
@define-color theme_text_color ${onSurface};
@define-color theme_selected_bg_color ${primary};
@define-color theme_selected_fg_color ${onPrimary};
@define-color insensitive_fg_color alpha(${onSurface}, 0.45);
@define-color borders ${outlineVariant};
list, row, treeview.view, iconview, viewport, scrolledwindow, notebook, notebook > stack, stack, textview,
textview text, popover, popover.background, menu, .menu, dialog, messagedialog, filechooser, placessidebar,
calendar, headerbar, .titlebar, actionbar, toolbar, infobar, frame > border, searchbar, .sidebar {
  background-image: none;
  color: ${onSurface};
  text-shadow: none;
  -gtk-icon-shadow: none;
}
list, treeview.view, iconview, notebook > stack, textview text, popover, popover.background, menu, .menu,
dialog, messagedialog, filechooser, placessidebar, calendar, .sidebar { background-color: ${surface}; }
row, viewport, scrolledwindow, stack, textview { background-color: transparent; }
headerbar, .titlebar, actionbar, toolbar, searchbar, infobar, notebook > header, treeview.view header button,
popover.menu, menu, .menu {
  background-color: ${surfaceVariant};
  color: ${onSurfaceVariant};
  border-color: ${outlineVariant};
  box-shadow: none;
}
treeview.view header button { border-radius: 0; padding: 4px 8px; }
list row:hover, treeview.view:hover, menuitem:hover, modelbutton:hover, placessidebar row:hover {
  background-color: alpha(${primary}, 0.08);
}
list row:selected, treeview.view:selected, iconview:selected, menuitem:selected, placessidebar row:selected,
flowboxchild:selected {
  background-color: alpha(${primary}, 0.24);
  color: ${onSurface};
}
menuitem, modelbutton, menuitem label, modelbutton label, headerbar label, headerbar .title, .titlebar .title,
notebook > header tab label, list row label, treeview.view, placessidebar label { color: inherit; }
notebook, notebook > header, frame > border, scrolledwindow.frame, popover { border-color: ${outlineVariant}; }
notebook > header tab { color: ${onSurfaceVariant}; background-color: transparent; box-shadow: none; }
notebook > header tab:checked { color: ${primary}; box-shadow: inset 0 -3px ${primary}; }
notebook > header tab:hover { background-color: alpha(${primary}, 0.08); }
scrollbar, scrollbar trough, scrollbar contents { background-color: transparent; border-color: transparent; }
scrollbar slider { min-width: 6px; min-height: 6px; border-radius: 6px; border: 2px solid transparent; }
scrollbar slider:hover { background-color: alpha(${onSurface}, 0.6); }
undershoot, overshoot, scrolledwindow junction { background-image: none; background-color: transparent; }
check, radio {
  background-image: none;
  background-color: ${surface};
  border: 1px solid ${outline};
  color: ${onPrimary};
}
combobox button, combobox box button, spinbutton button {
  background-color: ${surface};
  color: ${onSurface};
  border-color: ${outline};
}
label:disabled, menuitem:disabled, row:disabled label { color: alpha(${onSurface}, 0.45); }
.on-dark, .on-dark label, .on-dark button { color: #F1F5F9; }
.on-dark button label { color: inherit; }
.on-dark .muted, .on-dark .dim-label { color: alpha(#F1F5F9, 0.7); }
)css";

}  // namespace

ThemeData::ThemeData(ColorScheme scheme) : scheme_(scheme), fontFamilies_(defaultFontFamilies()) {}

ThemeData ThemeData::light(Color seed) { return ThemeData(ColorSchemeBuilder(seed, Brightness::Light).build()); }

ThemeData ThemeData::dark(Color seed) { return ThemeData(ColorSchemeBuilder(seed, Brightness::Dark).build()); }

std::vector<std::string> ThemeData::defaultFontFamilies() {
  // Text faces only: Outfit ships with the program, Inter is installed beside
  // it. Pango gives the digits (emoji keycap bases) to any colour-emoji face
  // the list names, wherever it stands, and draws every number spaced and
  // faded; unnamed, the emoji face comes from fontconfig's fallback after
  // all text faces and serves the emoji alone.
  return {"Outfit", "Inter", "Roboto", "sans-serif"};
}

std::string ThemeData::css() const {
  const ColorScheme& c = scheme_;
  const std::map<std::string, std::string> roles = {
      {"primary", c.primary.css()},
      {"onPrimary", c.onPrimary.css()},
      {"secondaryContainer", c.secondaryContainer.css()},
      {"onSecondaryContainer", c.onSecondaryContainer.css()},
      {"error", c.error.css()},
      {"onError", c.onError.css()},
      {"background", c.background.css()},
      {"onBackground", c.onBackground.css()},
      {"surface", c.surface.css()},
      {"onSurface", c.onSurface.css()},
      {"surfaceVariant", c.surfaceVariant.css()},
      {"onSurfaceVariant", c.onSurfaceVariant.css()},
      {"outline", c.outline.css()},
      {"outlineVariant", c.outlineVariant.css()},
      {"inverseSurface", c.inverseSurface.css()},
      {"onInverseSurface", c.onInverseSurface.css()},
      {"scrim", c.scrim.css()},
      {"shadow", c.shadow.css()},
      // The console's slate figure panels: translucent slate in the dark
      // scheme, a faint slate tint in the light one, so the scheme's text
      // colours read on them.
      {"slatePanel", c.brightness == Brightness::Dark ? "rgba(30,41,59,0.6)" : "rgba(30,41,59,0.06)"},
  };
  std::ostringstream css;
  css.imbue(std::locale::classic());
  css << "* { font-family: " << cssFontList(fontFamilies_) << "; }\n";
  // The mask of hidden text, a bullet, which the program's own face has. A
  // new entry otherwise tries GTK's candidates against the fonts, and the
  // first one the face lacks loads a fallback font nothing draws with.
  css << "entry { -GtkEntry-invisible-char: " << static_cast<unsigned>(U'•') << "; }\n";
  css << fill(kRules, roles);
  css << fill(kStockWidgetRules, roles);
  css << fill(kSelectionRules, roles);
  for (const auto& style : kTypeScale) {
    css << '.' << style.name << " { font-size: " << style.size << "px; font-weight: " << style.weight << "; }\n";
  }
  return css.str();
}

}  // namespace quorlen::ui
