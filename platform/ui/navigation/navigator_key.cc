/*
 * Detaches the key from its navigator on destruction, so the navigator keeps no dangling pointer
 * to it.
 */
#include "platform/ui/navigation/navigator_key.h"

#include "platform/ui/navigation/navigator.h"

namespace quorlen::ui {

NavigatorKey::~NavigatorKey() {
  if (navigator_) navigator_->key_ = nullptr;
}

Gtk::Widget* NavigatorKey::context() const { return navigator_; }

}  // namespace quorlen::ui
