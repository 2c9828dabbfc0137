#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "app/core/models/app_config.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class L10nFallback;

// The sign-in page: password or corporate sign-in, then the session router.
// The form is rebuilt when the language changes; the typed text stays.
class LoginScreen : public Gtk::Box {
 public:
  explicit LoginScreen(AppConfig config);
  ~LoginScreen() override;

  const AppConfig& config() const { return config_; }

  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Button& signInButton() { return signIn_; }
  Gtk::Button& forgotPasswordButton() { return forgot_; }
  Gtk::Button& ssoButton() { return sso_; }
  Gtk::Button& offlineLibraryButton() { return offline_; }
  Gtk::Button& registerButton() { return register_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Button& languageChip() { return languageChip_; }
  Gtk::Label& languageChipLabel() { return languageCode_; }
  Gtk::Label& titleLabel() { return title_; }
  bool loading() const { return loading_; }

 private:
  std::unique_ptr<Gtk::Widget> buildPage(ui::Rebuilder& rebuilder);
  void applyTexts(const L10nFallback& texts);
  void updateBackButton();
  void showLanguageDialog();
  void openPage(std::unique_ptr<Gtk::Widget> page, std::string name);

  async::Task<void> login();
  async::Task<void> loginCorporativo();
  async::Task<void> syncLanguage();
  void showForgotPasswordDialog();
  async::Task<void> sendPasswordReset(std::string email, ui::DialogHandle<bool> dialog);
  void setLoading(bool loading);
  // Whether the page is still on its navigator's stack.
  bool isOpen() const;
  // Position of the page's route on the stack, or -1.
  int routeIndex() const;
  void openRouter(bool replaceAll);

  AppConfig config_;
  bool loading_ = false;
  // Read by the open forgot-password dialog, which may outlive the page.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Kept across rebuilds: the typed text and the busy state live with the page.
  Gtk::Button back_;
  Gtk::Button languageChip_;
  Gtk::Label languageCode_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Entry email_;
  Gtk::Entry password_;
  Gtk::Button forgot_;
  Gtk::Button signIn_;
  Gtk::Spinner spinner_;
  Gtk::Button sso_;
  Gtk::Label ssoLabel_;
  Gtk::Button offline_;
  Gtk::Label offlineLabel_;
  Gtk::Button register_;
  Gtk::Label registerLabel_;
  ui::Rebuilder content_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
