#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quorlen::app {

class AppLocalizations;

// What stands in place of a shop tab's list, centred: the empty text, or
// after a failed read the failure line with "Tentar Novamente" running
// `retry`.
class ShopAdminMessage : public Gtk::Box {
 public:
  ShopAdminMessage(const std::string& emptyText, bool failed, std::function<void()> retry,
                   const AppLocalizations& texts);

  Gtk::Label* text() { return &text_; }
  // Only after a failed read.
  Gtk::Button* retry() { return retry_; }

 private:
  Gtk::Label text_;
  Gtk::Button* retry_ = nullptr;
};

}  // namespace quorlen::app
