#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

namespace quorlen::app {

class AppLocalizations;

// The Assigned tab's search field (with a clear button while not empty) and
// sort menu. Each change is handed on at once.
class LearningSearchBar : public Gtk::Box {
 public:
  LearningSearchBar(std::function<void(std::string)> onQuery, std::function<void(std::string)> onSortKey);

  void applyTexts(const AppLocalizations& l10n, const std::string& sortKey);

  Gtk::Entry& entry() { return entry_; }
  Gtk::ComboBoxText& sortMenu() { return sort_; }
  bool clearShown() const;
  // As the clear button does.
  void clear();

 private:
  void updateClear();

  std::function<void(std::string)> onQuery_;
  std::function<void(std::string)> onSortKey_;
  Gtk::Entry entry_;
  Gtk::ComboBoxText sort_;
  bool applying_ = false;
};

}  // namespace quorlen::app
