#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include "app/core/controls/activity_spinner.h"

#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// Asks for the address a password-reset link goes to. The request itself is
// the caller's: `onSend` gets the trimmed, non-empty address once, after
// which both buttons stay disabled until the caller closes the dialog.
class ForgotPasswordDialog : public Gtk::Box {
 public:
  ForgotPasswordDialog(ui::DialogHandle<bool> handle, std::string email, std::function<void(std::string)> onSend);

  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Label& emailLabel() { return caption_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& sendButton() { return send_; }
  bool sending() const { return sending_; }

 private:
  void send();

  ui::DialogHandle<bool> handle_;
  std::function<void(std::string)> onSend_;
  bool sending_ = false;
  Gtk::Label title_;
  Gtk::Label text_;
  Gtk::Label caption_;
  Gtk::Entry email_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancel_;
  Gtk::Button send_;
  ActivitySpinner spinner_;
};

}  // namespace quorlen::app
