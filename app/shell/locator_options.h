#pragma once

#include <filesystem>
#include <memory>

#include "platform/async/clock.h"
#include "platform/media/media_player_factory.h"
#include "platform/services/camera_service.h"
#include "platform/services/desktop_notifier.h"
#include "platform/services/file_chooser.h"
#include "platform/services/url_launcher.h"
#include "platform/storage/preferences_store.h"
#include "platform/storage/secure_store.h"

namespace quorlen::app {

// What the service locator is filled from besides the ".env" settings.
struct LocatorOptions {
  // The launcher's secure store; required.
  std::shared_ptr<storage::SecureStore> secureStore;
  // Time of the session hub (discovery waits and request limits) and of the
  // uploads. Must outlive the locator's services.
  async::Clock* clock = &async::Clock::system();
  std::filesystem::path preferencesFile = storage::PreferencesStore::defaultPath();
  // None: the desktop's notification service, through the running application.
  std::shared_ptr<services::DesktopNotifier> desktopNotifier;
  // The launcher's media players; none leaves the preloading without players.
  std::shared_ptr<media::MediaPlayerFactory> playerFactory;
  // The launcher's file dialogs; none leaves the program without an image
  // picker.
  std::shared_ptr<services::FileChooser> fileChooser;
  // The launcher's browser hand-off; none leaves links without a way out.
  std::shared_ptr<services::UrlLauncher> urlLauncher;
  // The launcher's cameras; none leaves recording out (picking a file stays).
  std::shared_ptr<services::CameraService> camera;
  // The asset bundle, for the help pages the home pages' tooltips open;
  // none leaves the directory as it was.
  std::filesystem::path assetsDirectory;
};

}  // namespace quorlen::app
