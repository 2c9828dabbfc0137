/*
 * Writes a theme as GTK CSS in two texts: a palette that gives each colour role a name, and rules
 * that refer to those names. light() and dark() get their scheme from a seed through
 * ColorSchemeBuilder. paletteCss() prints the scheme as @define-color lines, while rulesCss()
 * joins the font rules, the fixed sheets below and the type scale. ThemeController loads the two
 * into separate providers and compares palette text and font lists to see what to reload, so the
 * palette must depend on the scheme alone and the rules on the fonts alone.
 */
#include "platform/ui/theme/theme_data.h"

#include <algorithm>
#include <locale>
#include <sstream>
#include <utility>

#include "platform/ui/theme/color_scheme_builder.h"

namespace quorlen::ui {
namespace {

// Builds the value of a font-family property, keeping the order of the families, which is the
// order of preference. The default list gives "Outfit", "Inter", "Roboto", sans-serif: names in
// quotes, the generic one bare.
std::string cssFontList(const std::vector<std::string>& families) {
  static const std::vector<std::string> generic = {"serif", "sans-serif", "monospace", "cursive", "fantasy"};
  std::string out;
  for (const auto& family : families) {
    // Skipped entries leave no stray comma, since the separator depends on the text so far and not
    // on the position: an empty name followed by Inter gives just "Inter".
    if (family.empty()) continue;
    if (!out.empty()) out += ", ";
    // Generic families are CSS keywords, and in CSS quotes would make them ordinary family names.
    // The match is exact, so "Serif" with a capital is quoted like any other name.
    bool isGeneric = std::find(generic.begin(), generic.end(), family) != generic.end();
    if (isGeneric) {
      out += family;
      continue;
    }
    out += '"';
    for (char ch : family) {
      // The backslash goes out ahead of the character it escapes, so a quote inside a name cannot
      // close the string early: A"B is written as "A\"B".
      if (ch == '"' || ch == '\\') out += '\\';
      // A raw line break is not allowed inside a CSS string and would spoil the declaration, so it
      // is dropped from the name.
      if (ch == '\n' || ch == '\r') continue;
      out += ch;
    }
    out += '"';
  }
  // A font-family with no value is a syntax error, so an empty list, or one of empty names only,
  // still yields a generic face.
  return out.empty() ? "sans-serif" : out;
}

// One step of the type scale. The name is the style class without its dot, the size is in pixels
// and the weight is a CSS font-weight. The entry title-medium, 16, 500 comes out of rulesCss() as
// .title-medium { font-size: 16px; font-weight: 500; }.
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

// The base sheet. It takes its colours from palette names, so a new scheme leaves it untouched.
// Order matters where selectors weigh the same: button:hover and button.tonal each have one
// element and one class or state, so the later one wins and a hovered tonal button keeps its own
// colour. Moved above button:hover, the variant would turn grey-toned under the pointer. In the
// same way the disabled block must stay below the variants. shade() with a factor under 1 darkens
// and over 1 lightens; alpha() scales the opacity.
constexpr const char* kRules = R"css(
window, window.background, .page {
  background-color: @background;
  color: @on_background;
}
.navigator, .navigator > stack { background-color: @background; }
.card {
  background-color: @surface;
  color: @on_surface;
  border: 1px solid @outline_variant;
  border-radius: 16px;
  padding: 16px;
}
separator, .divider { background-color: @outline_variant; min-height: 1px; min-width: 1px; }

.muted { color: @on_surface_variant; }
.primary-text { color: @primary; }
.error-text { color: @error; }
.on-primary { color: @on_primary; }

button {
  background-image: none;
  background-color: @surface_variant;
  color: @on_surface_variant;
  border: 1px solid @outline_variant;
  border-radius: 20px;
  padding: 8px 16px;
  box-shadow: none;
  text-shadow: none;
  -gtk-icon-shadow: none;
}
button:hover { background-color: shade(@surface_variant, 0.96); }
button:active, button:checked { background-color: shade(@surface_variant, 0.9); }
button.filled, button.suggested-action {
  background-color: @primary;
  color: @on_primary;
  border-color: @primary;
}
button.filled:hover, button.suggested-action:hover { background-color: shade(@primary, 1.08); }
button.filled:active, button.suggested-action:active { background-color: shade(@primary, 0.9); }
button.tonal {
  background-color: @secondary_container;
  color: @on_secondary_container;
  border-color: @secondary_container;
}
button.outlined { background-color: transparent; color: @primary; border-color: @outline; }
button.text, button.flat { background-color: transparent; color: @primary; border-color: transparent; }
button.outlined:hover, button.text:hover, button.flat:hover { background-color: alpha(@primary, 0.08); }
button.danger, button.destructive-action { background-color: @error; color: @on_error; border-color: @error; }
button:disabled, button.filled:disabled, button.tonal:disabled, button.danger:disabled {
  background-color: alpha(@on_surface, 0.12);
  color: alpha(@on_surface, 0.38);
  border-color: transparent;
}

entry, textview text, spinbutton {
  background-image: none;
  background-color: @surface;
  color: @on_surface;
  caret-color: @primary;
}
entry, spinbutton {
  border: 1px solid @outline;
  border-radius: 8px;
  padding: 6px 12px;
  box-shadow: none;
}
entry:focus, spinbutton:focus { border-color: @primary; box-shadow: inset 0 0 0 1px @primary; }
/* GTK 3 draws no border of a text view's own: a multi-line field that draws
   its frame itself takes the entries' edge. */
textview.text-field { border: 1px solid @outline; border-radius: 8px; }
textview.text-field:focus { border-color: @primary; }
entry.error { border-color: @error; box-shadow: inset 0 0 0 1px @error; }
entry:disabled { color: alpha(@on_surface, 0.38); }
entry selection, textview text selection, label selection { background-color: alpha(@primary, 0.3); color: @on_surface; }

check:checked, radio:checked, check:indeterminate {
  background-image: none;
  background-color: @primary;
  color: @on_primary;
  border-color: @primary;
}
switch { background-image: none; background-color: @surface_variant; border-color: @outline; }
switch:checked { background-color: @primary; border-color: @primary; }
switch slider { background-image: none; background-color: @outline; border-color: @outline; }
switch:checked slider { background-color: @on_primary; border-color: @on_primary; }
progressbar progress, scale highlight, levelbar block.filled {
  background-image: none;
  background-color: @primary;
  border-color: @primary;
}
progressbar trough, scale trough, levelbar trough {
  background-image: none;
  background-color: @surface_variant;
  border-color: @outline_variant;
}
levelbar block.empty { background-image: none; background-color: transparent; border-color: transparent; }
spinner { color: @primary; }
scrollbar slider { background-color: alpha(@on_surface, 0.4); }
tooltip, tooltip.background { background-color: @inverse_surface; color: @on_inverse_surface; }

.scrim { background-color: alpha(@scrim, 0.5); }
.dialog {
  background-color: @surface;
  color: @on_surface;
  border-radius: 28px;
  padding: 24px;
  margin: 40px;
  box-shadow: 0 6px 24px alpha(@shadow, 0.3);
}
.bottom-sheet {
  background-color: @surface;
  color: @on_surface;
  border-radius: 28px 28px 0 0;
  padding: 16px 24px 24px 24px;
  box-shadow: 0 -2px 16px alpha(@shadow, 0.25);
}
/* On a narrow window a dialog keeps more of its width for its content. */
.narrow-host .scrim > .dialog { margin: 8px; padding: 16px; }
/* A dialog's content that calls itself a dialog too: the frame is the card. */
.dialog:not(.transparent) .dialog {
  background-color: transparent;
  border-radius: 0;
  padding: 0;
  margin: 0;
  box-shadow: none;
}
.bottom-sheet.transparent, .dialog.transparent {
  background-color: transparent;
  padding: 0;
  box-shadow: none;
}
.sheet-handle { background-color: alpha(@on_surface, 0.4); border-radius: 3px; }
.snackbar {
  background-color: @inverse_surface;
  color: @on_inverse_surface;
  border-radius: 8px;
  padding: 14px 16px;
  margin: 12px;
  box-shadow: 0 3px 10px alpha(@shadow, 0.3);
}
)css";

// Selection marks: the current item of a tab strip is underlined and drawn
// in the primary colour.
constexpr const char* kSelectionRules = R"css(
.tab-strip > button.selected, .tab-strip > button.selected:hover {
  background-color: alpha(@primary, 0.12);
  color: @primary;
  box-shadow: inset 0 -3px @primary;
}
.tab-strip > button.selected label { color: @primary; font-weight: bold; }
.tab-strip > button.selected image { color: @primary; }
)css";

// GTK's stock widgets, which otherwise keep the system theme's (light)
// colours inside either scheme. Selectors are grouped: the whole sheet is
// parsed at start-up.
constexpr const char* kStockWidgetRules = R"css(
list, row, treeview.view, iconview, viewport, scrolledwindow, notebook, notebook > stack, stack, textview,
textview text, popover, popover.background, menu, .menu, dialog, messagedialog, filechooser, placessidebar,
calendar, headerbar, .titlebar, actionbar, toolbar, infobar, frame > border, searchbar, .sidebar {
  background-image: none;
  color: @on_surface;
  text-shadow: none;
  -gtk-icon-shadow: none;
}
list, treeview.view, iconview, notebook > stack, textview text, popover, popover.background, menu, .menu,
dialog, messagedialog, filechooser, placessidebar, calendar, .sidebar { background-color: @surface; }
row, viewport, scrolledwindow, stack, textview { background-color: transparent; }
headerbar, .titlebar, actionbar, toolbar, searchbar, infobar, notebook > header, treeview.view header button,
popover.menu, menu, .menu {
  background-color: @surface_variant;
  color: @on_surface_variant;
  border-color: @outline_variant;
  box-shadow: none;
}
treeview.view header button { border-radius: 0; padding: 4px 8px; }
list row:hover, treeview.view:hover, menuitem:hover, modelbutton:hover, placessidebar row:hover {
  background-color: alpha(@primary, 0.08);
}
list row:selected, treeview.view:selected, iconview:selected, menuitem:selected, placessidebar row:selected,
flowboxchild:selected {
  background-color: alpha(@primary, 0.24);
  color: @on_surface;
}
menuitem, modelbutton, menuitem label, modelbutton label, headerbar label, headerbar .title, .titlebar .title,
notebook > header tab label, list row label, treeview.view, placessidebar label { color: inherit; }
notebook, notebook > header, frame > border, scrolledwindow.frame, popover { border-color: @outline_variant; }
notebook > header tab { color: @on_surface_variant; background-color: transparent; box-shadow: none; }
notebook > header tab:checked { color: @primary; box-shadow: inset 0 -3px @primary; }
notebook > header tab:hover { background-color: alpha(@primary, 0.08); }
scrollbar, scrollbar trough, scrollbar contents { background-color: transparent; border-color: transparent; }
scrollbar slider { min-width: 6px; min-height: 6px; border-radius: 6px; border: 2px solid transparent; }
scrollbar slider:hover { background-color: alpha(@on_surface, 0.6); }
undershoot, overshoot, scrolledwindow junction { background-image: none; background-color: transparent; }
check, radio {
  background-image: none;
  background-color: @surface;
  border: 1px solid @outline;
  color: @on_primary;
}
combobox button, combobox box button, spinbutton button {
  background-color: @surface;
  color: @on_surface;
  border-color: @outline;
}
label:disabled, menuitem:disabled, row:disabled label { color: alpha(@on_surface, 0.45); }
.on-dark, .on-dark label, .on-dark button { color: #F1F5F9; }
.on-dark button label { color: inherit; }
.on-dark image { color: #F1F5F9; }
.on-dark button.filled, .on-dark button.suggested-action { color: @on_primary; }
.on-dark button:disabled { color: alpha(#F1F5F9, 0.45); }
.on-dark .muted, .on-dark .dim-label { color: alpha(#F1F5F9, 0.7); }
.on-dark button.dark-tile { background-image: none; background-color: alpha(#F1F5F9, 0.06); border-color: alpha(#F1F5F9, 0.12); }
.on-dark button.dark-tile:hover { background-color: alpha(#F1F5F9, 0.12); }
)css";

}  // namespace

// A new theme starts with the default fonts, whatever setFontFamilies() gave another one. When the
// controller rebuilds both themes for a new seed, their font lists therefore stay equal to the
// loaded one and the rules are not parsed again.
ThemeData::ThemeData(ColorScheme scheme) : scheme_(scheme), fontFamilies_(defaultFontFamilies()) {}

// The light and dark themes differ in the brightness handed to the builder; the seed and the
// default fonts are the same, so switching between them changes the palette only.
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

// The names in this table are the other half of the rules: each @name used in the sheets above
// must be defined here. GTK resolves such names when it computes a style and not when it parses
// the sheet, so a misspelt one raises no parsing error and does not show up in cssErrors().
// Renaming an entry means changing its uses as well.
std::string ThemeData::paletteCss() const {
  const ColorScheme& c = scheme_;
  const std::pair<const char*, std::string> colours[] = {
      {"primary", c.primary.css()},
      {"on_primary", c.onPrimary.css()},
      {"secondary_container", c.secondaryContainer.css()},
      {"on_secondary_container", c.onSecondaryContainer.css()},
      {"error", c.error.css()},
      {"on_error", c.onError.css()},
      {"background", c.background.css()},
      {"on_background", c.onBackground.css()},
      {"surface", c.surface.css()},
      {"on_surface", c.onSurface.css()},
      {"surface_variant", c.surfaceVariant.css()},
      {"on_surface_variant", c.onSurfaceVariant.css()},
      {"outline", c.outline.css()},
      {"outline_variant", c.outlineVariant.css()},
      {"inverse_surface", c.inverseSurface.css()},
      {"on_inverse_surface", c.onInverseSurface.css()},
      {"scrim", c.scrim.css()},
      {"shadow", c.shadow.css()},
      // The console's slate figure panels: translucent slate in the dark
      // scheme, a faint slate tint in the light one, so the scheme's text
      // colours read on them.
      {"slate_panel", c.brightness == Brightness::Dark ? "rgba(30,41,59,0.6)" : "rgba(30,41,59,0.06)"},
      // GTK's stock widgets and the system theme's own rules draw with these.
      {"theme_bg_color", c.background.css()},
      {"theme_fg_color", c.onBackground.css()},
      {"theme_base_color", c.surface.css()},
      {"theme_text_color", c.onSurface.css()},
      {"theme_selected_bg_color", c.primary.css()},
      {"theme_selected_fg_color", c.onPrimary.css()},
      {"insensitive_fg_color", "alpha(" + c.onSurface.css() + ", 0.45)"},
      {"borders", c.outlineVariant.css()},
  };
  std::string css;
  // Only a size hint that spares repeated growth; a longer palette still fits.
  css.reserve(2048);
  // Each pair becomes one line. In the dark scheme the slate entry reads @define-color slate_panel
  // rgba(30,41,59,0.6); and the line break merely keeps the text readable.
  for (const auto& [name, value] : colours) {
    css += "@define-color ";
    css += name;
    css += ' ';
    css += value;
    css += ";\n";
  }
  return css;
}

// Joins the sheet from its general rules to its particular ones. Nothing here reads scheme_, which
// is what lets ThemeController::rulesApplied() compare font lists alone. A rule that took a value
// from the scheme would go stale after a change of colours, so new colours belong in the palette.
std::string ThemeData::rulesCss() const {
  std::ostringstream css;
  // The stream would otherwise follow the program's global locale, which may group digits: the
  // bullet's code 8226 could come out as 8,226, which CSS does not read as one number.
  css.imbue(std::locale::classic());
  // The star matches each widget itself, so a font set on a parent is not inherited by its
  // children. A widget that needs another face needs a rule with a more specific selector.
  css << "* { font-family: " << cssFontList(fontFamilies_) << "; }\n";
  // Hashes, tokens and certificates: the stock class, which the rule above
  // would otherwise override.
  css << ".monospace { font-family: monospace; }\n";
  // The mask of hidden text, a bullet, which the program's own face has. A
  // new entry otherwise tries GTK's candidates against the fonts, and the
  // first one the face lacks loads a fallback font nothing draws with.
  css << "entry { -GtkEntry-invisible-char: " << static_cast<unsigned>(U'•') << "; }\n";
  // The stock rules come after the base sheet and win where selectors weigh the same. They do not
  // undo its states: check:checked is more specific than the later plain check, so a ticked box
  // keeps the primary colour. Inside the stock sheet, headerbar and menu are first given the
  // surface colours and then the surface variant ones, so those blocks must keep their order too.
  css << kRules << kStockWidgetRules << kSelectionRules;
  // A type class sets size and weight but no colour, so it combines with classes such as muted.
  // Being a single class it yields to longer selectors even from the end of the sheet: the label
  // of a selected tab stays bold with label-large on it.
  for (const auto& style : kTypeScale) {
    css << '.' << style.name << " { font-size: " << style.size << "px; font-weight: " << style.weight << "; }\n";
  }
  return css.str();
}

// Uses the same order as ThemeController::appliedCss(), palette first. The controller itself does
// not load this joined text, since with one provider each change of colour would parse all the
// rules again.
std::string ThemeData::css() const { return paletteCss() + rulesCss(); }

}  // namespace quorlen::ui
