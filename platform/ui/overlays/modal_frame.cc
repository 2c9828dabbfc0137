#include "platform/ui/overlays/modal_frame.h"

namespace quorlen::ui {
namespace {
// How far out of the card the theme's shadows are drawn (blur and offset).
constexpr int kShadowReach = 64;
}  // namespace

// Without a window it still takes the clicks on it (an input-only window),
// so they never reach the scrim.
ModalFrame::ModalFrame() { set_visible_window(false); }

void ModalFrame::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  Gtk::Allocation clip = allocation;
  clip.set_x(allocation.get_x() - kShadowReach);
  clip.set_y(allocation.get_y() - kShadowReach);
  clip.set_width(allocation.get_width() + 2 * kShadowReach);
  clip.set_height(allocation.get_height() + 2 * kShadowReach);
  set_clip(clip);
}

bool ModalFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto style = get_style_context();
  const int width = get_allocated_width(), height = get_allocated_height();
  style->render_background(cr, 0, 0, width, height);
  style->render_frame(cr, 0, 0, width, height);
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace quorlen::ui
