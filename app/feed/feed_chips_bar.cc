#include "app/feed/feed_chips_bar.h"

#include <algorithm>

#include <gtkmm/label.h>

#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {

namespace {

// Selected: filled with the accent, its text bold in the accent's own ink
// (white but on a pale accent); the others faint. Named here, as a chip
// without relief is flat, and the theme's flat look outranks its filled one.
// On the screen, as the label rules reach inside the chips.
constexpr const char* kChipCss =
    "button.feed-chip { border-radius: 16px; padding: 4px 14px; transition: all 200ms ease-in-out; }"
    "button.feed-chip:not(.selected) { background-color: alpha(currentColor, 0.08); }"
    "button.feed-chip:not(.selected) label { opacity: 0.75; }"
    "button.feed-chip.selected { background-color: @primary; border-color: @primary; color: @on_primary; }"
    "button.feed-chip.selected label { color: @on_primary; font-weight: bold; opacity: 1; }";

}  // namespace

FeedChipsBar::FeedChipsBar() : row_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  ui::addScreenCss(kChipCss);
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  set_size_request(-1, 44);
  set_hexpand(true);
  row_.set_valign(Gtk::ALIGN_CENTER);
  row_.set_margin_start(8);
  row_.set_margin_end(8);
  add(row_);
}

void FeedChipsBar::setChips(std::vector<Chip> chips) {
  const bool same = chips.size() == chips_.size() &&
                    std::equal(chips.begin(), chips.end(), chips_.begin(), [](const Chip& a, const Chip& b) {
                      return a.name == b.name && a.isFeed == b.isFeed && a.selected == b.selected;
                    });
  if (same) return;
  const bool sameNames = chips.size() == chips_.size() &&
                         std::equal(chips.begin(), chips.end(), chips_.begin(), [](const Chip& a, const Chip& b) {
                           return a.name == b.name && a.isFeed == b.isFeed;
                         });
  chips_ = std::move(chips);
  if (sameNames) {
    // In place: the tapped chip's own button is still in its click handler.
    for (size_t i = 0; i < chips_.size(); ++i) {
      auto context = buttons_[i]->get_style_context();
      for (const char* name : {"selected", "filled"}) {
        if (chips_[i].selected) {
          context->add_class(name);
        } else {
          context->remove_class(name);
        }
      }
    }
    return;
  }
  for (auto& button : buttons_) row_.remove(*button);
  buttons_.clear();
  for (const Chip& chip : chips_) {
    auto button = std::make_unique<Gtk::Button>();
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_text(chip.name);
    button->add(*label);
    button->set_relief(Gtk::RELIEF_NONE);
    auto context = button->get_style_context();
    context->add_class("feed-chip");
    if (chip.selected) {
      context->add_class("selected");
      context->add_class("filled");
    }
    button->get_accessible()->set_name(chip.name);
    Chip tapped = chip;
    button->signal_clicked().connect([this, tapped] { tapped_.emit(tapped); });
    row_.pack_start(*button, Gtk::PACK_SHRINK);
    button->show_all();
    buttons_.push_back(std::move(button));
  }
}

int FeedChipsBar::wholeRowWidth() {
  int minimum = 0, natural = 0;
  row_.get_preferred_width(minimum, natural);
  return natural + row_.get_margin_start() + row_.get_margin_end();
}

Gtk::Button* FeedChipsBar::chipButton(const std::string& name, bool isFeed) {
  for (size_t i = 0; i < chips_.size(); ++i) {
    if (chips_[i].name == name && chips_[i].isFeed == isFeed) return buttons_[i].get();
  }
  return nullptr;
}

}  // namespace quorlen::app
