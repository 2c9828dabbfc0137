#pragma once

#include <gtkmm/bin.h>

namespace quorlen::app {

// The rounded frosted-glass backdrop of the glass cards. GTK 3 cannot blur
// what lies behind a widget (there is no backdrop filter), so the area is
// clipped to the radius and covered with a translucent tint and a faint
// edge that read as frosted glass; the child is drawn on top. The blur sigma
// is kept so the tint can follow it: a stronger blur reads as a denser tint.
class WebSafeBlur : public Gtk::Bin {
 public:
  explicit WebSafeBlur(double sigma = 15, double borderRadius = 0);

  double sigma() const { return sigma_; }
  double borderRadius() const { return radius_; }
  // Opacity of the white tint standing in for the blur.
  double tintAlpha() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double sigma_;
  double radius_;
};

}  // namespace quorlen::app
