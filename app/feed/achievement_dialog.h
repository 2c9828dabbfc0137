#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The dialog of a newly earned certificate; its button closes it with true.
class AchievementDialog : public Gtk::Box {
 public:
  explicit AchievementDialog(ui::DialogHandle<bool> handle);

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label text_;
  Gtk::Label line_;
  Gtk::Button button_;
};

}  // namespace quorlen::app
