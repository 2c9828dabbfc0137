/*
 * Hooks the navigator in as main content and the messenger as the top layer, then undoes that in
 * the destructor while both members still exist.
 */
#include "platform/ui/shell/app_shell.h"

namespace quorlen::ui {

AppShell::AppShell(async::Clock& clock) : messenger_(clock) {
  get_style_context()->add_class("app-shell");
  setContent(navigator_);
  addTopLayer(messenger_);
  navigator_.show();
  navigatorLink_ = navigator_.reachableFrom(*this);
  messengerLink_ = messenger_.reachableFrom(*this);
}

AppShell::~AppShell() {
  messengerLink_.reset();
  navigatorLink_.reset();
  discardModals();
  Gtk::Container::remove(messenger_);
  Gtk::Container::remove(navigator_);
}

}  // namespace quorlen::ui
