#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "app/core/models/app_config.h"
#include "app/core/root/placeholder_screen.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The sign-in page: e-mail and password, handing over to the session router
// on success.
class LoginScreen : public PlaceholderScreen {
 public:
  explicit LoginScreen(AppConfig config);
  ~LoginScreen() override;

  const AppConfig& config() const { return config_; }

  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Button& signInButton() { return signIn_; }
  Gtk::Button& forgotPasswordButton() { return forgot_; }
  bool loading() const { return loading_; }

 private:
  async::Task<void> login();
  void showForgotPasswordDialog();
  async::Task<void> sendPasswordReset(std::string email, ui::DialogHandle<bool> dialog);
  void setLoading(bool loading);
  // Whether the page is still on its navigator's stack.
  bool isOpen() const;
  void openRouter();

  AppConfig config_;
  bool loading_ = false;
  // Read by the open forgot-password dialog, which may outlive the page.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Entry email_;
  Gtk::Entry password_;
  Gtk::Button forgot_;
  Gtk::Button signIn_;
  Gtk::Spinner spinner_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
