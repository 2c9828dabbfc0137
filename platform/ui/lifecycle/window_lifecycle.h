#pragma once

#include <vector>

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include "platform/ui/lifecycle/app_lifecycle.h"

namespace quorlen::ui {

// The lifecycle of the window that holds a widget: paused while that window
// is unmapped (hidden or withdrawn) or iconified. Follows the widget when it
// moves to another window; without a window the state is Paused.
class WindowLifecycle final : public AppLifecycle {
 public:
  // `widget` must outlive this object.
  explicit WindowLifecycle(Gtk::Widget& widget);
  ~WindowLifecycle() override;
  WindowLifecycle(const WindowLifecycle&) = delete;
  WindowLifecycle& operator=(const WindowLifecycle&) = delete;

  State state() const override { return state_; }

 private:
  void bind();
  void unbind();
  void update();

  Gtk::Widget& widget_;
  Gtk::Window* window_ = nullptr;
  // From the window's last state event: iconified or withdrawn.
  bool iconified_ = false;
  State state_ = State::Paused;
  sigc::connection hierarchy_;
  std::vector<sigc::connection> windowConnections_;
};

}  // namespace quorlen::ui
