#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/models/app_config.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

class L10nRegisterFallback;

// Account creation for a tenant's visitors. A created account is not signed
// in: the page closes and the sign-in page below it shows the message. The
// texts follow the language; what was typed stays.
class RegisterScreen : public Gtk::Box {
 public:
  explicit RegisterScreen(AppConfig config);
  ~RegisterScreen() override;

  const AppConfig& config() const { return config_; }
  // The tenant's colour, or the theme's default seed when it is not "#"
  // and six hex digits.
  ui::Color accent() const { return accent_; }

  Gtk::Entry& fullNameEntry() { return fullName_; }
  Gtk::Entry& usernameEntry() { return username_; }
  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& fullNameLabel() { return fullNameCaption_; }
  Gtk::Button& registerButton() { return register_; }
  Gtk::Button& loginLinkButton() { return loginLink_; }
  Gtk::Button& backButton() { return back_; }
  bool loading() const { return loading_; }

 private:
  void applyTexts();
  void close();
  void setLoading(bool loading);
  bool isOpen() const;
  async::Task<void> registerAccount();

  AppConfig config_;
  ui::Color accent_;
  bool loading_ = false;

  Gtk::Box topBar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button back_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label fullNameCaption_;
  Gtk::Entry fullName_;
  Gtk::Label usernameCaption_;
  Gtk::Entry username_;
  Gtk::Label emailCaption_;
  Gtk::Entry email_;
  Gtk::Label passwordCaption_;
  Gtk::Entry password_;
  Gtk::Button register_;
  ActivitySpinner spinner_{28};
  Gtk::Box loginLine_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label loginPrompt_;
  Gtk::Button loginLink_;
  Gtk::Label loginLinkLabel_;
  // Its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
