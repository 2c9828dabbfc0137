#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/core/controls/activity_spinner.h"

namespace quorlen::app {

// The feed's last page, the only way to the next page of videos: a centred
// button, a spinner while a page loads; after a failed page, the failure
// line and the same button to try again.
class LoadMorePage : public Gtk::Box {
 public:
  static constexpr const char* kFailureText = "Não foi possível carregar os vídeos.";

  explicit LoadMorePage(std::string buttonText);

  void setState(bool loading, bool failed, const std::string& buttonText);

  Gtk::Button& button() { return button_; }
  Gtk::Label& failureLabel() { return failure_; }
  ActivitySpinner& spinner() { return spinner_; }
  bool loading() const { return loading_; }

 private:
  bool loading_ = false;
  Gtk::Box column_;
  Gtk::Label failure_;
  Gtk::Button button_;
  ActivitySpinner spinner_{24};
};

}  // namespace quorlen::app
