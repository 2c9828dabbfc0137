#include "app/core/controls/web_safe_blur.h"
#include "app/core/controls/rounded_rectangle.h"

#include <algorithm>
#include <cmath>

namespace quorlen::app {

WebSafeBlur::WebSafeBlur(double sigma, double borderRadius) : sigma_(std::max(0.0, sigma)), radius_(borderRadius) {
  set_has_window(false);
  set_app_paintable(true);
  get_style_context()->add_class("web-safe-blur");
}

double WebSafeBlur::tintAlpha() const { return std::clamp(0.06 + sigma_ * 0.006, 0.06, 0.2); }

bool WebSafeBlur::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  double r = std::clamp(radius_, 0.0, std::min(w, h) / 2);
  cr->save();
  roundedRectanglePath(cr, w, h, r);
  cr->clip_preserve();
  cr->set_source_rgba(1, 1, 1, tintAlpha());
  cr->fill_preserve();
  cr->set_source_rgba(1, 1, 1, 0.12);
  cr->set_line_width(1);
  cr->stroke();
  cr->restore();

  cr->save();
  roundedRectanglePath(cr, w, h, r);
  cr->clip();
  Gtk::Bin::on_draw(cr);
  cr->restore();
  return false;
}

}  // namespace quorlen::app
