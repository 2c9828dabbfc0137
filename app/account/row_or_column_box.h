#pragma once

#include <gtkmm/box.h>

namespace quorlen::app {

// A box whose owner lays its children in a row when the width allows and in
// a column otherwise. Its minimum width is always the column's: a row's
// minimum would hold the window at the row's width, and the width that makes
// it a column would never come.
class RowOrColumnBox : public Gtk::Box {
 public:
  explicit RowOrColumnBox(int spacing);

  // The width its visible children need side by side.
  int rowMinimum() const;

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
};

}  // namespace quorlen::app
