/*
 * A bare page that shows its given name in the middle, meant as a base class.
 */
#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// label_ is built from screenName_, so screenName_ must stay declared before it.
PlaceholderScreen::PlaceholderScreen(std::string screenName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), screenName_(std::move(screenName)), label_(screenName_) {
  get_style_context()->add_class("page");
  label_.get_style_context()->add_class("headline-small");
  label_.set_valign(Gtk::ALIGN_CENTER);
  label_.set_vexpand(true);
  pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace quorlen::app
