#include "app/shell/tamsy_app.h"

#include <glibmm/main.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/locator/service_locator.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/root/global_navigation.h"
#include "app/core/services/auth_service.h"
#include "app/shell/home_module.h"
#include "app/shell/home_page.h"
#include "platform/async/error_hook.h"
#include "platform/http/error.h"
#include "platform/log/log.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/accessibility/combo_box_button_names.h"
#include "platform/ui/accessibility/defunct_accessibles.h"

namespace quorlen::app {
namespace {

constexpr const char* kSplashTitle = "Quorlen";
constexpr const char* kConnectionErrorTitle = "Quorlen - Erro de Conexão";
constexpr const char* kHomeRoute = "/";

}  // namespace

TamsyApp::TamsyApp(async::Task<void> initTask, std::unique_ptr<ui::StateScope> stateHolders, TitleSetter setTitle,
                   StartQuery startQuery)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      stateHolders_(std::move(stateHolders)),
      auth_(sl().get<services::AuthService>()),
      setTitle_(std::move(setTitle)),
      startQuery_(std::move(startQuery)),
      theme_(ui::ThemeData::kDefaultSeed, ui::ThemeMode::Dark),
      localization_(*this) {
  // Never in a log line or a report, even before the page that uses it.
  if (auto token = startQuery_.find("ltiToken"); token != startQuery_.end()) log::addSecret(token->second);
  // Before any page: screen readers ask about widgets long gone.
  ui::DefunctAccessibles::install();
  ui::ComboBoxButtonNames::install();
  get_style_context()->add_class("tamsy-app");
  theme_.animateOn(*this, std::chrono::milliseconds(200));
  if (stateHolders_) {
    stateHolders_->attach(*this);
    HomeModule::instance().attachScope(*stateHolders_);
  }
  initWatch_ = awaitInit(std::move(initTask));
  // The first build is synchronous, so the view has its splash before the
  // embedding draws its first frame.
  build();
}

TamsyApp::~TamsyApp() {
  if (stateHolders_) HomeModule::instance().forgetScope(*stateHolders_);
  buildIdle_.disconnect();
  initWatch_ = {};
  // Destroyed from GTK's side (the window closed), the children are gone.
  if (content_ && content_->get_parent() == this) remove(*content_);
  content_ = nullptr;
}

ui::Color TamsyApp::seedColorFor(const AppConfig& config) {
  return ui::Color::fromHex(config.primaryColor()).value_or(ui::ThemeData::kDefaultSeed);
}

async::Task<void> TamsyApp::awaitInit(async::Task<void> init) {
  try {
    co_await init;
  } catch (...) {
    // A failed start-up counts as finished; the discovery flag decides.
    log::warning("Start-up tasks ended early: " + async::describe(std::current_exception()));
  }
  initFinished_ = true;
  markNeedsBuild(true);
}

async::Task<void> TamsyApp::runInit() {
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  co_await auth->init();
  try {
    std::shared_ptr<NotificationService> notifications = sl().get<NotificationService>();
    co_await notifications->initialize();
  } catch (...) {
    log::debug("Notification set-up failed on retry: " + async::describe(std::current_exception()));
  }
}

void TamsyApp::retryInit() {
  initFinished_ = false;
  initWatch_ = awaitInit(runInit());
  markNeedsBuild(true);
}

void TamsyApp::markNeedsBuild(bool wholeRoot) {
  rootDirty_ = rootDirty_ || wholeRoot;
  if (buildIdle_.connected()) return;
  // Ahead of layout and drawing, like every rebuild of the toolkit.
  buildIdle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &TamsyApp::onBuildIdle), Glib::PRIORITY_HIGH_IDLE);
}

bool TamsyApp::onBuildIdle() {
  const bool wholeRoot = std::exchange(rootDirty_, false);
  async::guardCallback("TamsyApp build", [&] {
    if (wholeRoot) {
      build();
    } else if (phase_ == Phase::Themed) {
      buildThemed();
    }
  });
  return false;
}

void TamsyApp::build() {
  readThemeAndLanguage();
  if (!initFinished_) {
    showSplash();
  } else if (auth_->hasConfigError()) {
    showConnectionError();
  } else {
    buildThemed();
  }
}

void TamsyApp::readThemeAndLanguage() {
  themeMode_ = ui::ThemeMode::Dark;
  Locale locale("pt");
  try {
    if (auto* provider = ui::StateScope::maybeRead<ThemeProvider>(*this)) {
      if (provider != watchedTheme_) {
        themeListener_ = provider->addListener([this] { markNeedsBuild(true); });
        watchedTheme_ = provider;
      }
      themeMode_ = provider->themeMode();
    }
  } catch (const std::exception& e) {
    log::warning(std::string("Theme preference unavailable; using the dark theme: ") + e.what());
  }
  try {
    if (auto* provider = ui::StateScope::maybeRead<LanguageProvider>(*this)) {
      if (provider != watchedLanguage_) {
        languageListener_ = provider->addListener([this] { markNeedsBuild(true); });
        watchedLanguage_ = provider;
      }
      locale = provider->locale();
    }
  } catch (const std::exception& e) {
    log::warning(std::string("Language preference unavailable; using Portuguese: ") + e.what());
  }
  // Request failures are read in the language shown, like every other text.
  http::setTimeoutText(lookupAppLocalizations(locale).serverNoReply());
  localization_.setLocale(std::move(locale));
}

bool TamsyApp::onboardingCompleted() const {
  if (!sl().isRegistered<storage::PreferencesStore>()) return false;
  return sl().get<storage::PreferencesStore>()->getBool("onboarding_completed").value_or(false);
}

void TamsyApp::showSplash() {
  // The splash and the error page are dark whatever the user chose.
  theme_.setSeed(ui::ThemeData::kDefaultSeed);
  theme_.setMode(ui::ThemeMode::Dark);
  setTitle(kSplashTitle);
  if (!splash_) splash_ = std::make_unique<SplashScreen>();
  setContent(*splash_);
  phase_ = Phase::Splash;
  errorPage_.reset();
  dropShell();
}

void TamsyApp::showConnectionError() {
  theme_.setSeed(ui::ThemeData::kDefaultSeed);
  theme_.setMode(ui::ThemeMode::Dark);
  setTitle(kConnectionErrorTitle);
  if (!errorPage_) errorPage_ = std::make_unique<ConnectionErrorPage>([this] { retryInit(); });
  setContent(*errorPage_);
  phase_ = Phase::ConnectionError;
  splash_.reset();
  dropShell();
}

void TamsyApp::buildThemed() {
  const bool onboarded = onboardingCompleted();
  if (!configListener_.connected()) {
    configListener_ = auth_->configNotifier().addListener([this] { markNeedsBuild(false); });
  }
  const AppConfig& config = auth_->configNotifier().value();
  if (phase_ == Phase::Themed) {
    theme_.setSeed(seedColorFor(config));
    theme_.setMode(themeMode_);
  } else {
    // The page replaces the splash or the error page: nothing of it was on
    // screen in the old colours, so there is nothing to fade from.
    theme_.setInstantly(seedColorFor(config), themeMode_);
  }
  setTitle(config.appName());

  HomeChoice home = chooseHome(startQuery_, onboarded, config);
  if (!shell_) {
    // The launch page keeps its own copy of the token for its retry.
    webUrlObserver_ = std::make_unique<WebUrlCleanupObserver>([this] {
      if (auto token = startQuery_.find("ltiToken"); token != startQuery_.end()) token->second.clear();
    });
    shell_ = std::make_unique<ui::AppShell>();
    ui::Navigator& navigator = shell_->navigator();
    navigator.attachKey(globalNavigatorKey());
    navigator.addObserver(routeObserver());
    navigator.addObserver(*webUrlObserver_);
    navigator.push(std::make_unique<HomePage>(std::move(home), config), ui::RouteSettings{kHomeRoute, {}});
  } else {
    ui::Navigator& navigator = shell_->navigator();
    // Once the home page left the stack (onboarding replaced itself), the
    // pages on it are the user's.
    if (navigator.depth() > 0 && navigator.routeAt(0).name() == kHomeRoute) {
      if (auto* page = dynamic_cast<HomePage*>(&navigator.routeAt(0).page())) page->update(std::move(home), config);
    }
  }
  shell_->navigator().setBackLabel(std::string(lookupAppLocalizations(localization_.locale()).profileBack()));
  setContent(*shell_);
  phase_ = Phase::Themed;
  splash_.reset();
  errorPage_.reset();
}

void TamsyApp::setContent(Gtk::Widget& page) {
  if (content_ == &page) return;
  page.set_hexpand(true);
  page.set_vexpand(true);
  pack_start(page, Gtk::PACK_EXPAND_WIDGET);
  page.show();
  if (content_) remove(*content_);
  content_ = &page;
}

void TamsyApp::dropShell() {
  if (!shell_) return;
  if (content_ == shell_.get()) {
    remove(*shell_);
    content_ = nullptr;
  }
  shell_.reset();
  webUrlObserver_.reset();
}

void TamsyApp::setTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  if (setTitle_) setTitle_(title_);
}

}  // namespace quorlen::app
