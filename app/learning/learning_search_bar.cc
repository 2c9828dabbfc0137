/*
 * Joins a search field and a sort menu and reports what the user changes through two callbacks.
 * Typing updates the clear icon first and then sends the query; choosing a menu entry sends its
 * sort key. applyTexts refills the menu for a language and a key, with applying_ raised so that
 * this does not come back as a choice. Until then the menu shows the bare keys put in by the
 * constructor.
 */
#include "app/learning/learning_search_bar.h"

#include <utility>

#include <atkmm/object.h>

#include "app/core/l10n/app_localizations.h"
#include "app/learning/assigned_video_order.h"

namespace quorlen::app {

LearningSearchBar::LearningSearchBar(std::function<void(std::string)> onQuery,
                                     std::function<void(std::string)> onSortKey)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), onQuery_(std::move(onQuery)), onSortKey_(std::move(onSortKey)) {
  set_margin_start(16);
  set_margin_end(16);
  set_margin_top(12);
  set_margin_bottom(4);
  entry_.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  entry_.set_hexpand(true);
  entry_.signal_changed().connect([this] {
    updateClear();
    if (onQuery_) onQuery_(entry_.get_text());
  });
  entry_.signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position == Gtk::ENTRY_ICON_SECONDARY) clear();
  });
  pack_start(entry_, Gtk::PACK_EXPAND_WIDGET);

  for (const std::string& key : AssignedVideoOrder::sortKeys()) sort_.append(key, key);
  sort_.signal_changed().connect([this] {
    if (applying_) return;
    const Glib::ustring id = sort_.get_active_id();
    if (!id.empty() && onSortKey_) onSortKey_(id);
  });
  pack_start(sort_, Gtk::PACK_SHRINK);
}

void LearningSearchBar::applyTexts(const AppLocalizations& l10n, const std::string& sortKey) {
  applying_ = true;
  entry_.set_placeholder_text(l10n.hubSearchHint());
  entry_.get_accessible()->set_name(l10n.hubSearchHint());
  entry_.set_icon_tooltip_text(l10n.hubClearSearch(), Gtk::ENTRY_ICON_SECONDARY);
  sort_.remove_all();
  // Labels pair with keys by index, so both lists must keep the same order, and a sixth key would
  // need a sixth label.
  const std::string labels[] = {l10n.hubSortNaturalAsc(), l10n.hubSortNaturalDesc(), l10n.hubSortDeadline(),
                                l10n.hubSortNewest(), l10n.hubSortOldest()};
  const auto& keys = AssignedVideoOrder::sortKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) sort_.append(keys[i], labels[i]);
  sort_.set_active_id(sortKey);
  sort_.get_accessible()->set_name(l10n.hubSortMenu());
  sort_.set_tooltip_text(l10n.hubSortMenu());
  applying_ = false;
}

bool LearningSearchBar::clearShown() const { return !entry_.get_icon_name(Gtk::ENTRY_ICON_SECONDARY).empty(); }

// Emptying a filled field fires its changed signal, which drops the icon and sends an empty query.
void LearningSearchBar::clear() { entry_.set_text(""); }

// Sets the icon only on the step from empty to filled, not at each further key.
void LearningSearchBar::updateClear() {
  if (entry_.get_text().empty()) {
    entry_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  } else if (!clearShown()) {
    entry_.set_icon_from_icon_name("edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
  }
}

}  // namespace quorlen::app
