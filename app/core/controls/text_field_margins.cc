/*
 * Sets fixed pixel margins on a text view.
 */
#include "app/core/controls/text_field_margins.h"

#include <gtkmm/textview.h>

namespace quorlen::app {

void TextFieldMargins::apply(Gtk::TextView& view) {
  view.set_left_margin(8);
  view.set_right_margin(8);
  // HintedTextView counts the top and bottom margins as 12 pixels in its height, so change them
  // together.
  view.set_top_margin(6);
  view.set_bottom_margin(6);
}

}  // namespace quorlen::app
