#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/models/app_config.h"
#include "app/core/root/connection_error_page.h"
#include "app/core/root/web_url_cleanup_observer.h"
#include "app/core/splash_screen.h"
#include "app/shell/home_choice.h"
#include "platform/async/task.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/listener_handle.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/theme_controller.h"

namespace quorlen::services {
class AuthService;
}

namespace quorlen::app {

class ThemeProvider;
class LanguageProvider;

// The root view. It shows the splash until the start-up tasks have finished
// (successfully or not), then the connection-error page when the tenant
// could not be discovered, else the themed application: the page navigator
// opened on the home page, in the tenant's colours and the user's theme mode
// and language.
//
// A change of theme mode or language builds the root again (and so tests
// the discovery error again); a new tenant configuration only updates the
// themed application. Neither rebuilds the navigator: the pages stay and are
// restyled in place. Builds run on the next idle, never inside the handler
// that caused them.
class TamsyApp : public Gtk::Box {
 public:
  enum class Phase { Splash, ConnectionError, Themed };
  using TitleSetter = std::function<void(const std::string&)>;

  // `initTask`: the start-up tasks (session restore, tenant discovery,
  // notifications). `stateHolders` is attached to this view, above every
  // page. The session hub comes from the service locator.
  TamsyApp(async::Task<void> initTask, std::unique_ptr<ui::StateScope> stateHolders, TitleSetter setTitle,
           StartQuery startQuery = {});
  ~TamsyApp() override;

  // A tenant colour that is not "#RRGGBB" (or "#AARRGGBB") gives the
  // toolkit's default seed.
  static ui::Color seedColorFor(const AppConfig& config);

  Phase phase() const { return phase_; }
  Gtk::Widget* content() const { return content_; }
  // Of the current phase, else nullptr.
  SplashScreen* splash() const { return splash_.get(); }
  ConnectionErrorPage* errorPage() const { return errorPage_.get(); }
  ui::AppShell* shell() const { return shell_.get(); }

  const ui::ThemeController& theme() const { return theme_; }
  const Locale& locale() const { return localization_.locale(); }
  const std::string& title() const { return title_; }
  // An LMS launch token is gone from it after the first page's frame.
  const StartQuery& startQuery() const { return startQuery_; }

 private:
  // Splash, connection-error page or themed application.
  void build();
  void buildThemed();
  void showSplash();
  void showConnectionError();
  void setContent(Gtk::Widget& page);
  void dropShell();
  void setTitle(const std::string& title);
  void readThemeAndLanguage();
  bool onboardingCompleted() const;

  void markNeedsBuild(bool wholeRoot);
  bool onBuildIdle();

  void retryInit();
  // The retry's start-up tasks: a failed notification set-up is ignored.
  static async::Task<void> runInit();
  async::Task<void> awaitInit(async::Task<void> init);

  // First member: the state holders outlive every page that reads them.
  std::unique_ptr<ui::StateScope> stateHolders_;
  std::shared_ptr<services::AuthService> auth_;
  TitleSetter setTitle_;
  StartQuery startQuery_;
  std::string title_;
  ui::ThemeController theme_;
  LocalizationScope localization_;
  ui::ThemeMode themeMode_ = ui::ThemeMode::Dark;

  ThemeProvider* watchedTheme_ = nullptr;
  LanguageProvider* watchedLanguage_ = nullptr;
  ui::ListenerHandle themeListener_;
  ui::ListenerHandle languageListener_;
  ui::ListenerHandle configListener_;

  Phase phase_ = Phase::Splash;
  bool initFinished_ = false;
  bool rootDirty_ = false;
  sigc::connection buildIdle_;

  Gtk::Widget* content_ = nullptr;
  std::unique_ptr<SplashScreen> splash_;
  std::unique_ptr<ConnectionErrorPage> errorPage_;
  // Before the shell: the navigator holds it until the shell goes.
  std::unique_ptr<WebUrlCleanupObserver> webUrlObserver_;
  std::unique_ptr<ui::AppShell> shell_;

  // Last member: destroyed first, so the tasks never resume into a
  // half-destroyed view.
  async::Task<void> initWatch_;
};

}  // namespace quorlen::app
