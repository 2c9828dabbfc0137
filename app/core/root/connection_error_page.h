#pragma once

#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// Shown when the tenant's configuration could not be discovered. Always
// dark, whatever the theme mode; "Tentar Novamente" runs `onRetry`.
class ConnectionErrorPage : public Gtk::Box {
 public:
  explicit ConnectionErrorPage(std::function<void()> onRetry);

  const Gtk::Label& heading() const { return heading_; }
  const Gtk::Label& message() const { return message_; }
  Gtk::Button& retryButton() { return retry_; }

 private:
  std::function<void()> onRetry_;
  Gtk::Box column_;
  Gtk::Image icon_;
  Gtk::Label heading_;
  Gtk::Label message_;
  Gtk::Image retryIcon_;
  Gtk::Button retry_;
};

}  // namespace quorlen::app
