#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// A failed load in a hub tab: the failure in red and a retry, in place of the
// list (never its empty state).
class LearningLoadFailure : public Gtk::Box {
 public:
  LearningLoadFailure(const std::string& message, const std::string& retryText, std::function<void()> retry);

  Gtk::Label& message() { return message_; }
  Gtk::Button& retryButton() { return retry_; }

 private:
  Gtk::Label message_;
  Gtk::Button retry_;
};

}  // namespace quorlen::app
