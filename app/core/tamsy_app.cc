/*
 * Fills the root box with the splash, expanding in both directions.
 */
#include "app/core/tamsy_app.h"

namespace quorlen::app {

TamsyApp::TamsyApp() {
  splash_.set_hexpand(true);
  splash_.set_vexpand(true);
  pack_start(splash_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace quorlen::app
