#pragma once

#include <initializer_list>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// A titled message with its buttons, as the player's dialogs show it; the
// chosen button's result closes it.
class OverlayMessageDialog : public Gtk::Box {
 public:
  struct Choice {
    std::string label;
    bool result;
    bool destructive = false;
  };

  OverlayMessageDialog(ui::DialogHandle<bool> handle, const std::string& title, const std::string& text,
                       std::initializer_list<Choice> choices);

 private:
  Gtk::Label title_;
  Gtk::Label text_;
  Gtk::Box buttons_;
};

}  // namespace quorlen::app
