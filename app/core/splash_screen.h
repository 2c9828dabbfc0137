#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include "app/core/controls/activity_spinner.h"

#include "app/core/gradient_play_icon.h"

namespace quorlen::app {

// Shown while the session is restored and the tenant discovered: always dark,
// whatever the theme mode.
class SplashScreen : public Gtk::Box {
 public:
  SplashScreen();

  const Gtk::Label& message() const { return message_; }

 private:
  Gtk::Box column_;
  GradientPlayIcon icon_;
  ActivitySpinner spinner_;
  Gtk::Label message_;
};

}  // namespace quorlen::app
