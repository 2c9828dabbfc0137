#pragma once

#include <gtkmm/drawingarea.h>

namespace quorlen::app {

// The brand's play triangle, filled with the diagonal blue-to-purple gradient.
class GradientPlayIcon : public Gtk::DrawingArea {
 public:
  explicit GradientPlayIcon(int size);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int size_;
};

}  // namespace quorlen::app
