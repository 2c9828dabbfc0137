/*
 * Frames one content widget in a box whose look comes from a style sheet built for each card from
 * its radius and padding.
 */
#include "app/learning/learning_glass_card.h"

#include <string>

#include <gtkmm/cssprovider.h>

namespace quorlen::app {

LearningGlassCard::LearningGlassCard(Gtk::Widget& content, int padding, int radius, int margin)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "* { background-color: alpha(currentColor, 0.06); border: 1px solid alpha(currentColor, 0.1); "
      "border-radius: " +
      std::to_string(radius) + "px; padding: " + std::to_string(padding) + "px; }");
  // Added to this box's own style context, so the * rule does not reach the content; the defaults
  // give border-radius 20px and padding 16px.
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  get_style_context()->add_class("glass-card");
  set_margin_start(margin);
  set_margin_end(margin);
  set_margin_top(margin);
  set_margin_bottom(margin);
  pack_start(content, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace quorlen::app
