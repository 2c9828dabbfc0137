#pragma once

#include <gtkmm/box.h>

namespace quorlen::ui {

// The body of a centred dialog: as wide as it prefers while the window has
// room, and narrower on a narrow window, down to what its content needs. A
// size request would hold it wide and cut it at the window's sides.
class DialogBox : public Gtk::Box {
 public:
  DialogBox(Gtk::Orientation orientation, int spacing, int preferredWidth);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int preferredWidth_;
};

}  // namespace quorlen::ui
