#pragma once

#include <gtkmm/container.h>
#include <gtkmm/widget.h>

namespace quorlen::ui {

// In gtkmm 3 a managed widget taken out of its container with remove() is
// not deleted: it floats on, with its signal handlers and whatever state
// holders it listens to. Every child a screen drops goes through here.
class WidgetDisposal {
 public:
  // Takes `widget` out of its parent. A managed widget (Gtk::manage, or a
  // child GTK made and gtkmm wrapped) is destroyed with it, and its C++
  // object deleted; a widget its C++ owner holds (a member, a unique_ptr) is
  // only taken out, for that owner to delete. Never call it on a widget
  // whose own signal handler is running: the handler's object goes.
  static void takeOut(Gtk::Widget& widget);
  // The same for every child of `container`.
  static void takeOutChildren(Gtk::Container& container);
  // The same for a bin's or button's single child, if it has one.
  static void takeOutChild(Gtk::Bin& bin);
};

}  // namespace quorlen::ui
