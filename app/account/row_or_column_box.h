#pragma once

#include <functional>

#include <gtkmm/box.h>

namespace quorlen::app {

// A box that lays its children in a row when the width it is given allows,
// and in a column otherwise; a separator among them runs across the way they
// follow. Its minimum width is always the column's: a row's minimum would
// hold the window at the row's width, and the width that makes it a column
// would never come.
class RowOrColumnBox : public Gtk::Box {
 public:
  // `byWidth` says which way the parts go at a width; a row is also only
  // taken where the parts fit side by side.
  RowOrColumnBox(int spacing, std::function<Gtk::Orientation(int width)> byWidth);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  // The visible children's minimum widths, the widest and all summed.
  struct Widths {
    int widestMinimum = 0;
    int summedMinimum = 0;
    int visible = 0;
  };
  Widths childWidths() const;
  // The width its visible children need side by side.
  int rowMinimum() const;
  void follow(int width);

  std::function<Gtk::Orientation(int width)> byWidth_;
};

}  // namespace quorlen::app
