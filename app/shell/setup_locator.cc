#include "app/shell/setup_locator.h"

#include <stdexcept>

#include <giomm/application.h>

#include "app/core/locator/service_locator.h"
#include "app/core/notifications/accessibility_service.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/shell/home_module.h"
#include "app/shell/locator_registration.h"
#include "platform/async/task.h"
#include "platform/services/file_chooser_image_picker.h"
#include "platform/services/gio_desktop_notifier.h"
#include "platform/services/gtk_clipboard_service.h"

namespace quorlen::app {
namespace {

using services::ApiService;
using services::AuthService;

using namespace registration;

std::shared_ptr<services::DesktopNotifier> applicationNotifier() {
  Glib::RefPtr<Gio::Application> application = Gio::Application::get_default();
  // Without a running application (a test host) notifications go to one that
  // is never registered on the bus, which drops them.
  if (!application) application = Gio::Application::create("com.example.quorlen", Gio::APPLICATION_NON_UNIQUE);
  return std::make_shared<services::GioDesktopNotifier>(application);
}

}  // namespace

void setupLocator(LocatorOptions options) {
  if (!options.secureStore) throw std::invalid_argument("setupLocator: no secure store");
  ServiceLocator& locator = sl();
  std::shared_ptr<storage::SecureStore> secureStore = options.secureStore;
  async::Clock* clock = options.clock;
  std::shared_ptr<services::DesktopNotifier> notifier = options.desktopNotifier;

  std::shared_ptr<storage::PreferencesStore> preferences = storage::PreferencesStore::open(options.preferencesFile);
  locator.registerInstance<storage::PreferencesStore>(preferences);
  // Reports name the tenant and user the store holds.
  TelemetryService::instance().setPreferences(preferences);

  locator.registerLazySingleton<ApiService>([] { return std::make_shared<ApiService>(); });
  locator.registerLazySingleton<AuthService>([secureStore, clock] {
    auto* hub = new AuthService(use<ApiService>(), use<storage::PreferencesStore>(), *secureStore, *clock);
    // The requests ApiService makes itself read the session from the hub.
    use<ApiService>().setSession(hub);
    return keeping(secureStore, hub);
  });
  locator.registerLazySingleton<NotificationService>([notifier] {
    std::shared_ptr<services::DesktopNotifier> desktop = notifier ? notifier : applicationNotifier();
    return keeping(desktop, new NotificationService(*desktop));
  });
  registerHubService<services::VideoService>(locator);
  locator.registerLazySingleton<services::StorageService>(
      [clock] { return std::make_shared<services::StorageService>(use<AuthService>(), use<ApiService>(), *clock); });
  locator.registerLazySingleton<AccessibilityService>([] { return std::make_shared<AccessibilityService>(); });
  locator.registerLazySingleton<services::ClipboardService>(
      [] { return std::make_shared<services::GtkClipboardService>(); });
  std::shared_ptr<media::MediaPlayerFactory> playerFactory = options.playerFactory;

  if (std::shared_ptr<services::FileChooser> chooser = options.fileChooser) {
    locator.registerInstance<services::FileChooser>(chooser);
    locator.registerLazySingleton<services::ImagePicker>(
        [chooser] { return keeping(chooser, new services::FileChooserImagePicker(*chooser)); });
  }

  if (options.urlLauncher) locator.registerInstance<services::UrlLauncher>(options.urlLauncher);
  // Pages that play a preview of their own (field tips) make their players here.
  if (playerFactory) locator.registerInstance<media::MediaPlayerFactory>(playerFactory);
  if (options.camera) locator.registerInstance<services::CameraService>(options.camera);

  registerStateHolder<ThemeProvider, storage::PreferencesStore>(locator);
  // The language follows the signed-in user, whom it finds through the hub.
  LanguageProvider::setDefaultAuthLookup([]() -> AuthService& { return use<AuthService>(); });
  registerStateHolder<LanguageProvider, storage::PreferencesStore>(locator);

  AuthService& hub = use<AuthService>();
  hub.onAuthenticated = [] { async::detach(use<NotificationService>().registerForPush()); };

  // The home pages' services: now when their library is in the process,
  // otherwise when the first home page opens it.
  HomeModule::instance().setLocatorOptions(std::move(options));
}

}  // namespace quorlen::app
