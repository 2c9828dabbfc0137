#pragma once

namespace Gtk {
class Widget;
}

namespace quorlen::ui {

class Navigator;

// A global handle on the root navigator, for code that has no widget to
// start a look-up from. Empty until a navigator attaches it, and again once
// that navigator is gone.
class NavigatorKey {
 public:
  NavigatorKey() = default;
  ~NavigatorKey();
  NavigatorKey(const NavigatorKey&) = delete;
  NavigatorKey& operator=(const NavigatorKey&) = delete;

  Navigator* navigator() const { return navigator_; }
  // The navigator as a look-up context (snack bars, dialogs), or nullptr.
  Gtk::Widget* context() const;

 private:
  friend class Navigator;
  Navigator* navigator_ = nullptr;
};

}  // namespace quorlen::ui
