#pragma once

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The desktop console's moderation entry: a tab bar over the field-tip queue
// (first) and the video reports. Only the selected page exists: a page that
// is left is destroyed and made anew when chosen again, so the tip queue
// reloads and its preview stops. Tabs change by click or Ctrl+PgUp/PgDn.
class UnifiedModerationTab : public Gtk::Box {
 public:
  UnifiedModerationTab();
  ~UnifiedModerationTab() override;

  int selectedIndex() const { return selected_; }
  void select(int index);
  Gtk::Widget* page() const { return page_.get(); }
  Gtk::ToggleButton& tabButton(int index) { return index == 0 ? ugcTab_ : reportsTab_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void relabel(const AppLocalizations& texts);

  Gtk::Box bar_;
  Gtk::ToggleButton ugcTab_;
  Gtk::ToggleButton reportsTab_;
  std::unique_ptr<Gtk::Widget> page_;
  int selected_ = -1;
  bool syncing_ = false;
};

}  // namespace quorlen::app
