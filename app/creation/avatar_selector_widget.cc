/*
 * Draws a scrolling strip of presenter cards above a wrapping row of voice chips, both from the
 * values given at construction. A click never changes those values: the handler puts the toggle
 * back as it was and then reports the id or key through a callback, leaving the owner to build a
 * selector with the new choice. The card and chip lists point into the widget tree last built, so
 * they are refilled on each build.
 */
#include "app/creation/avatar_selector_widget.h"

#include <utility>

#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

constexpr int kSelectorStripHeight = 120;
// A minimum, not a fixed width: four cards and three gaps of 12 need at least 4 * 140 + 36 = 596
// pixels, and a narrower selector scrolls.
constexpr int kSelectorCardWidth = 140;

Gtk::Label* selectorLabel(const std::string& text, const char* css = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (css) ui::addWidgetCss(*label, css);
  return label;
}

const char* selectorVoiceLabel(const AppLocalizations& l10n, const std::string& key) {
  if (key == "Formal") return l10n.factoryVoiceFormal();
  if (key == "Animado") return l10n.factoryVoiceAnimated();
  if (key == "Técnico") return l10n.factoryVoiceTechnical();
  // Any key not matched above ends here, so a style added to voiceStyles() needs its own line or
  // it is labelled as the empathetic one.
  return l10n.factoryVoiceEmpathetic();
}

}  // namespace

// The presenters are read from the settings once, here; later rebuilds reuse them. body_ is
// declared last in the class, so the lists and flags that build() uses exist before the rebuilder
// does.
AvatarSelectorWidget::AvatarSelectorWidget(std::string selectedAvatarId, std::string selectedVoiceStyle,
                                           Callback onAvatarSelected, Callback onVoiceSelected)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      selectedAvatarId_(std::move(selectedAvatarId)),
      selectedVoiceStyle_(std::move(selectedVoiceStyle)),
      onAvatarSelected_(std::move(onAvatarSelected)),
      onVoiceSelected_(std::move(onVoiceSelected)),
      presets_(AvatarItem::presets()),
      body_([this](ui::Rebuilder& r) { return build(r); }) {
  pack_start(body_, Gtk::PACK_SHRINK);
  show_all();
}

std::optional<std::size_t> AvatarSelectorWidget::highlightedCard() const {
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    // The same comparison marks the card in build(). If two presenters shared an id, both would be
    // drawn as chosen and the first index returned.
    if (presets_[i].id == selectedAvatarId_) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> AvatarSelectorWidget::selectedChip() const {
  const auto& keys = AvatarItem::voiceStyles();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == selectedVoiceStyle_) return i;
  }
  return std::nullopt;
}

std::unique_ptr<Gtk::Widget> AvatarSelectorWidget::build(ui::Rebuilder& rebuilder) {
  // The pointers belong to the previous tree and must not outlive it; the loops below fill both
  // lists again in display order.
  cards_.clear();
  chips_.clear();
  // Portuguese is the fallback for a selector that has no localization scope above it.
  const AppLocalizations* l10n = &lookupAppLocalizations(Locale("pt"));
  if (LocalizationScope::of(rebuilder)) l10n = &AppLocalizations::watch(rebuilder);

  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->pack_start(*selectorLabel(l10n->factoryPresenterHeading(), "label { font-weight: bold; }"), Gtk::PACK_SHRINK);

  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  for (const AvatarItem& preset : presets_) {
    const bool chosen = preset.id == selectedAvatarId_;
    auto* card = Gtk::make_managed<Gtk::ToggleButton>();
    card->set_size_request(kSelectorCardWidth, -1);
    card->set_active(chosen);
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(preset.icon, Gtk::ICON_SIZE_DIALOG);
    // Overrides the size that the dialog icon size would give.
    icon->set_pixel_size(32);
    ui::addWidgetCss(*icon, chosen ? "image { color: #2196F3; background-color: rgba(33,150,243,0.15);"
                                     " border-radius: 999px; padding: 8px; }"
                                   : "image { background-color: rgba(128,128,128,0.15); border-radius: 999px;"
                                     " padding: 8px; }");
    inside->pack_start(*icon, Gtk::PACK_SHRINK);
    const std::string gender = preset.gender == "Feminino" ? l10n->factoryFemale() : l10n->factoryMale();
    auto* name = selectorLabel(preset.name, "label { font-weight: bold; }");
    name->set_xalign(0.5);
    auto* genderLabel = selectorLabel(gender, "label { font-size: 11px; opacity: 0.7; }");
    genderLabel->set_xalign(0.5);
    inside->pack_start(*name, Gtk::PACK_SHRINK);
    inside->pack_start(*genderLabel, Gtk::PACK_SHRINK);
    card->add(*inside);
    // The button holds a box instead of a label of its own, so assistive tools get name and gender
    // from here.
    card->get_accessible()->set_name(preset.name + ", " + gender);
    ui::addWidgetCss(*card, chosen ? "button { background-image: none; background-color: rgba(33,150,243,0.12);"
                                     " border: 2px solid #2196F3; border-radius: 12px; }"
                                   : "button { background-image: none; background-color: transparent;"
                                     " border: 1px solid rgba(128,128,128,0.4); border-radius: 12px; }");
    // GTK has already flipped the toggle when this runs, and set_active() emits clicked again when
    // it changes the state. For the chosen card a click goes from true to false, set_active(true)
    // re-enters this handler, and restoring_ makes that inner call return, so the callback runs
    // once. It is reported even when the card was already chosen. The callback comes last because
    // the owner may replace the selector in response.
    card->signal_clicked().connect([this, card, chosen, id = preset.id] {
      if (restoring_) return;
      restoring_ = true;
      card->set_active(chosen);
      restoring_ = false;
      if (onAvatarSelected_) onAvatarSelected_(id);
    });
    strip->pack_start(*card, Gtk::PACK_SHRINK);
    cards_.push_back(card);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without vertical scrolling the strip takes the height its cards need; the height requested
  // below is only a minimum.
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->set_size_request(-1, kSelectorStripHeight);
  scroller->add(*strip);
  column->pack_start(*scroller, Gtk::PACK_SHRINK);

  column->pack_start(*selectorLabel(l10n->factoryVoiceHeading(), "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
  auto* chipRow = Gtk::make_managed<Gtk::FlowBox>();
  // The chips carry their own chosen state, so the flow box must not add a selection on top.
  chipRow->set_selection_mode(Gtk::SELECTION_NONE);
  chipRow->set_homogeneous(false);
  for (const std::string& key : AvatarItem::voiceStyles()) {
    const bool chosen = key == selectedVoiceStyle_;
    const std::string text = selectorVoiceLabel(*l10n, key);
    auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    if (chosen) {
      auto* check = Gtk::make_managed<Gtk::Image>();
      check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
      ui::addWidgetCss(*check, "image { color: white; }");
      inside->pack_start(*check, Gtk::PACK_SHRINK);
    }
    inside->pack_start(*selectorLabel(text, chosen ? "label { color: white; font-weight: bold; }" : nullptr),
                       Gtk::PACK_SHRINK);
    chip->add(*inside);
    // Set before the handler is connected, so building a chosen chip reports nothing.
    chip->set_active(chosen);
    chip->get_accessible()->set_name(text);
    // Themes may paint buttons with a background image, which would cover the colour set here.
    ui::addWidgetCss(*chip, chosen ? "button { background-image: none; background-color: #2196F3;"
                                     " border: 1px solid #2196F3; border-radius: 16px; }"
                                   : "button { background-image: none; background-color: transparent;"
                                     " border: 1px solid rgba(128,128,128,0.3); border-radius: 16px; }");
    // Restores the toggle the same way as the cards do, with restoring_ shared between both kinds
    // of button.
    chip->signal_clicked().connect([this, chip, chosen, key] {
      if (restoring_) return;
      restoring_ = true;
      chip->set_active(chosen);
      restoring_ = false;
      // Deselecting the chosen chip chooses nothing.
      if (!chosen && onVoiceSelected_) onVoiceSelected_(key);
    });
    chipRow->add(*chip);
    chips_.push_back(chip);
  }
  column->pack_start(*chipRow, Gtk::PACK_SHRINK);
  // GTK 3 widgets start hidden, and the constructor's show_all() does not reach trees built later,
  // so each build shows its own.
  column->show_all();
  return column;
}

}  // namespace quorlen::app
