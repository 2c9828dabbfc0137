/*
 * A text view that paints its own frame and, while its buffer is empty, a hint over GTK's drawing.
 * The hint never enters the buffer, so text() returns only what was typed or set.
 */
#include "app/core/controls/hinted_text_view.h"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "app/core/controls/text_field_margins.h"

namespace quorlen::app {

HintedTextView::HintedTextView(std::string hint, int lines) : hint_(std::move(hint)) {
  set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  TextFieldMargins::apply(*this);
  // Tab moves the focus on instead of entering a tab character.
  set_accepts_tab(false);
  auto layout = create_pango_layout("X");
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  // 12 is the top and bottom margin together: three lines of 18 pixels ask for 66.
  set_size_request(-1, height * lines + 12);
  get_accessible()->set_description(hint_);
  get_style_context()->add_class("text-field");
  // The hint covers more than the edited spot, so the whole view is redrawn when it has to appear
  // or go.
  get_buffer()->signal_changed().connect([this] { queue_draw(); });
}

std::string HintedTextView::text() const { return get_buffer()->get_text(); }

void HintedTextView::setText(const std::string& text) { get_buffer()->set_text(text); }

bool HintedTextView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool drawn = Gtk::TextView::on_draw(cr);
  // GTK 3 leaves a text view's CSS border undrawn: without it the field
  // cannot be told from the dialog around it.
  get_style_context()->render_frame(cr, 0, 0, get_allocated_width(), get_allocated_height());
  if (get_buffer()->size() > 0 || hint_.empty()) return drawn;
  auto layout = create_pango_layout("");
  layout->set_text(hint_);
  // Pango measures in units of 1/PANGO_SCALE pixel; the hint wraps at the width left between the
  // margins.
  layout->set_width((get_allocated_width() - get_left_margin() - get_right_margin()) * PANGO_SCALE);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
  cr->save();
  // The theme's text colour at 45 % keeps the hint fainter than real text on light and dark
  // themes.
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), 0.45);
  cr->move_to(get_left_margin(), get_top_margin());
  layout->show_in_cairo_context(cr);
  cr->restore();
  return drawn;
}

}  // namespace quorlen::app
