#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include "app/core/controls/activity_spinner.h"

#include "app/core/models/app_config.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/entry_glyph.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class L10nFallback;

// The sign-in page: password or corporate sign-in, then the session router.
// The form is rebuilt when the language changes; the typed text stays. The
// fields carry a visible label each, which is also their accessible name.
class LoginScreen : public Gtk::Box {
 public:
  explicit LoginScreen(AppConfig config);
  ~LoginScreen() override;

  const AppConfig& config() const { return config_; }

  Gtk::Entry& emailEntry() { return email_; }
  Gtk::Entry& passwordEntry() { return password_; }
  Gtk::Label& emailLabel() { return emailCaption_; }
  Gtk::Label& passwordLabel() { return passwordCaption_; }
  Gtk::Button& signInButton() { return signIn_; }
  Gtk::Button& forgotPasswordButton() { return forgot_; }
  Gtk::Button& ssoButton() { return sso_; }
  Gtk::Button& offlineLibraryButton() { return offline_; }
  Gtk::Button& registerButton() { return register_; }
  Gtk::Label& registerPromptLabel() { return registerPrompt_; }
  Gtk::Label& registerActionLabel() { return registerAction_; }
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
  bool isOpen() const;
  void openRouter(bool replaceAll);

  AppConfig config_;
  bool loading_ = false;
  // The forgot-password dialog of the latest opening; closed with the page.
  std::optional<ui::DialogHandle<bool>> forgotDialog_;
  // Kept across rebuilds: the typed text and the busy state live with the page.
  Gtk::Button back_;
  Gtk::Button languageChip_;
  Gtk::Label languageCode_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label emailCaption_;
  Gtk::Entry email_;
  Gtk::Label passwordCaption_;
  Gtk::Entry password_;
  ui::EntryGlyph emailIcon_{email_, Gtk::ENTRY_ICON_PRIMARY, ui::Glyph::Mail};
  ui::EntryGlyph passwordIcon_{password_, Gtk::ENTRY_ICON_PRIMARY, ui::Glyph::Lock};
  Gtk::Button forgot_;
  Gtk::Button signIn_;
  ActivitySpinner spinner_;
  Gtk::Button sso_;
  Gtk::Label ssoLabel_;
  Gtk::Button offline_;
  Gtk::Label offlineLabel_;
  Gtk::Button register_;
  Gtk::Box registerLines_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label registerPrompt_;
  Gtk::Label registerAction_;
  ui::Rebuilder content_;
  // Its tasks go before the widgets they touch.
  async::TaskScope tasks_;
  // Last member: guards the callbacks of dialogs, which live outside the page.
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
