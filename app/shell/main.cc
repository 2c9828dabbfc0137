/*
 * Brings the program up in order: settings from the ".env" file, telemetry, the service locator,
 * and last the root view. Later stages read what earlier ones filled, so the steps cannot be
 * swapped freely. An exception while loading the settings file or filling the locator goes to
 * binding.terminate with code 1; one from the start-up tasks travels in the task handed to the
 * root view.
 */
#include "app/shell/main.h"

#include <clocale>
#include <stdexcept>

#include <gtkmm.h>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/feed/plain_copy_sweep.h"
#include "app/shell/setup_locator.h"
#include "app/shell/state_holder_scope.h"
#include "app/shell/tamsy_app.h"
#include "platform/async/error_hook.h"
#include "platform/http/tls_warm_up.h"
#include "platform/log/log.h"
#include "platform/media/media_player_factory.h"
#include "platform/services/desktop_notifier.h"
#include "platform/services/file_chooser.h"
#include "platform/storage/secure_store.h"
#include "platform/ui/embedding/binding.h"
#include "platform/ui/embedding/plugin_registry.h"
#include "platform/ui/theme/app_fonts.h"

namespace quorlen::app {

// The steps run in sequence: when auth->init() throws, the notifications are not initialized and
// the error goes to whoever awaits the task. The local pointers keep both services alive while the
// coroutine is suspended.
async::Task<void> runStartupTasks() {
  std::shared_ptr<services::AuthService> auth = sl().get<services::AuthService>();
  co_await auth->init();
  std::shared_ptr<NotificationService> notifications = sl().get<NotificationService>();
  co_await notifications->initialize();
}

void initializeMediaLibrary() { std::setlocale(LC_NUMERIC, "C"); }

void main(ui::Binding& binding) {
  try {
    DotEnv::instance().load(binding.assetsDirectory() / ".env");
  } catch (const std::exception& e) {
    // Nothing is shown without a configuration.
    binding.terminate(1, std::string("Start-up failed: ") + e.what());
  }

  AppSettings::replace(
      AppSettings::fromConfiguration([](const std::string& key) { return DotEnv::instance().get(key); }));
  // The first request (the tenant discovery) follows within milliseconds.
  http::TlsWarmUp::start(DotEnv::instance().get("API_BASE_URL").value_or(""));
  TelemetryService::instance().initialize(DotEnv::instance().get("API_BASE_URL"));

  try {
    LocatorOptions options;
    options.secureStore = binding.plugins().find<storage::SecureStore>();
    // Thrown inside the try, so a missing store is reported and ends the program like any other
    // failure here.
    if (!options.secureStore) throw ui::MissingPluginError("No plugin provides the secure store");
    options.desktopNotifier = binding.plugins().find<services::DesktopNotifier>();
    options.playerFactory = binding.plugins().find<media::MediaPlayerFactory>();
    options.fileChooser = binding.plugins().find<services::FileChooser>();
    options.urlLauncher = binding.plugins().find<services::UrlLauncher>();
    options.camera = binding.plugins().find<services::CameraService>();
    options.assetsDirectory = binding.assetsDirectory();
    setupLocator(std::move(options));
    log::debug("Firebase não é suportado nesta plataforma. Inicialização pulada.");
    ui::AppFonts::addDirectory(binding.assetsDirectory() / "fonts");
    initializeMediaLibrary();
    // Plain video copies an earlier run could not remove.
    async::detach(services::PlainCopySweep::run());
  } catch (const std::exception& e) {
    // Telemetry's hook sees it too, like any other uncaught error.
    async::reportUnhandled(std::current_exception(), "start-up");
    binding.terminate(1, std::string("Start-up failed: ") + e.what());
  }

  // Started before the root exists: its first pause (the secure store read)
  // comes before the first frame, so the splash always shows first.
  async::Task<void> startup = runStartupTasks();
  // Must follow setupLocator, because the root's constructor takes the AuthService from sl().
  auto* root = Gtk::manage(new TamsyApp(std::move(startup), createStateHolderScope(),
                                        [&binding](const std::string& title) { binding.setTitle(title); }));
  binding.runApp(root);
}

}  // namespace quorlen::app

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name. The binding must not be null.
extern "C" __attribute__((visibility("default"))) void quorlen_app_main(quorlen::ui::Binding* binding) {
  quorlen::app::main(*binding);
}
