#pragma once

#include <gtkmm/bin.h>

#include "platform/ui/theme/color.h"
#include "platform/ui/theme/colors.h"

namespace quorlen::app {

// A rounded translucent panel with a faint white edge (white at 10 %), for
// controls that lie over the video. GTK 3 cannot blur over a GL surface, so
// the tint alone stands for the frosted glass; the panel draws only when its
// child does, never with the video's frames.
class GlassPanel : public Gtk::Bin {
 public:
  explicit GlassPanel(double opacity, double borderRadius = 15, ui::Color color = ui::colors::white);

  double opacity() const { return opacity_; }
  double borderRadius() const { return radius_; }
  ui::Color color() const { return color_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double opacity_;
  double radius_;
  ui::Color color_;
};

}  // namespace quorlen::app
