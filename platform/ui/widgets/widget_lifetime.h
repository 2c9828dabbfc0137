#pragma once

#include <functional>

#include <gtkmm/widget.h>

#include "platform/ui/state/change_notifier.h"

namespace quorlen::ui {

// Ties listeners to a widget: they are removed when the widget is
// destroyed, so a screen's callbacks never run on a dead screen.
class WidgetLifetime {
 public:
  static void listen(Gtk::Widget& widget, ChangeNotifier& notifier, std::function<void()> callback);
  static size_t listenerCount(const Gtk::Widget& widget);

  // Whether the widget is part of a page that is still on its navigator's
  // stack (under other pages or not). Awaited work of a page acts only while
  // this holds: a page taken off the stack lives on until the next idle.
  static bool pageShown(const Gtk::Widget& widget);
};

}  // namespace quorlen::ui
