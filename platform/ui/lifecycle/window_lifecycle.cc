/*
 * Derives the state from the mapped and iconified flags of the widget's toplevel window.
 * Construction and each hierarchy change go through bind(), which moves the signal connections
 * when the toplevel differs and ends in update(). There the state is recomputed, stored and then
 * emitted if it changed.
 */
#include "platform/ui/lifecycle/window_lifecycle.h"

namespace quorlen::ui {

WindowLifecycle::WindowLifecycle(Gtk::Widget& widget) : widget_(widget) {
  hierarchy_ = widget_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { bind(); });
  bind();
}

WindowLifecycle::~WindowLifecycle() {
  hierarchy_.disconnect();
  unbind();
}

void WindowLifecycle::unbind() {
  for (auto& connection : windowConnections_) connection.disconnect();
  windowConnections_.clear();
  window_ = nullptr;
}

void WindowLifecycle::bind() {
  // Outside a window the toplevel is not a Gtk::Window, so the cast gives null and update()
  // settles on Paused.
  auto* window = dynamic_cast<Gtk::Window*>(widget_.get_toplevel());
  if (window != window_) {
    unbind();
    window_ = window;
    iconified_ = false;
    if (window_) {
      // State events report changes only, so a window that is already iconified must be asked once
      // here. An unrealized window has no GDK window yet and counts as not iconified.
      if (auto gdkWindow = window_->get_window()) {
        iconified_ = (gdkWindow->get_state() & (Gdk::WINDOW_STATE_ICONIFIED | Gdk::WINDOW_STATE_WITHDRAWN)) !=
                     Gdk::WindowState(0);
      }
      windowConnections_.push_back(window_->signal_map().connect([this] { update(); }));
      windowConnections_.push_back(window_->signal_unmap().connect([this] { update(); }));
      windowConnections_.push_back(window_->signal_window_state_event().connect(
          [this](GdkEventWindowState* event) {
            iconified_ = (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
            update();
            // False lets the window's other handlers see the event too.
            return false;
          },
          false));
    }
  }
  update();
}

void WindowLifecycle::update() {
  State next = State::Paused;
  if (window_ && window_->get_mapped() && !iconified_) next = State::Resumed;
  if (next == state_) return;
  state_ = next;
  emitChanged(next);
}

}  // namespace quorlen::ui
