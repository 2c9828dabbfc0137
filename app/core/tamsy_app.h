#pragma once

#include <gtkmm/box.h>

#include "app/core/splash_screen.h"

namespace quorlen::app {

// The root view. It shows the splash while start-up work runs; session
// routing and the themed application come on top of this.
class TamsyApp : public Gtk::Box {
 public:
  TamsyApp();

 private:
  SplashScreen splash_;
};

}  // namespace quorlen::app
