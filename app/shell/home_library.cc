/*
 * Wires up the services, state holders and screens of the home and hands its three entry points
 * out as one function table. registerHomeServices() fills a locator, provideHomeStateHolders()
 * lets a state scope draw its holders from the locator, and buildHomeScreen() makes the requested
 * page. The scope's factories look holders up through sl(), so registration has to have reached
 * that locator before a scope first creates one.
 */
#include "app/shell/home_library.h"

#include "app/account/gamification_provider.h"
#include "app/account/gamification_service.h"
#include "app/account/profile_provider.h"
#include "app/account/profile_screen.h"
#include "app/commerce/ecommerce_service.h"
#include "app/console/management_provider.h"
#include "app/console/management_screen.h"
#include "app/console/nudge_service.h"
#include "app/console_content/compliance_provider.h"
#include "app/console_content/compliance_service.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/console_content/skill_gap_service.h"
#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "app/creation/ai_moderation_provider.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/content_factory_service.h"
#include "app/creation/ugc_provider.h"
#include "app/creation/ugc_service.h"
#include "app/feed/interaction_service.h"
#include "app/feed/offline_library_screen.h"
#include "app/feed/offline_sync_service.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/offline_video_service.h"
#include "app/feed/poa_provider.h"
#include "app/feed/poa_service.h"
#include "app/feed/quiz_service.h"
#include "app/feed/video_feed_screen.h"
#include "app/feed/video_preload_service.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_chat_service.h"
#include "app/learning/lti_player_screen.h"
#include "app/learning/spaced_repetition_provider.h"
#include "app/learning/spaced_repetition_service.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_service.h"
#include "app/shell/locator_registration.h"
#include "platform/ui/state/state_scope.h"

namespace quorlen::app {
namespace {

using services::ApiService;
using services::AuthService;

using namespace registration;

// Registers the listed types with the scope, left to right. The factory captures nothing and asks
// the locator for the holder only when the scope runs it.
template <typename... Holders>
void provide(ui::StateScope& scope) {
  auto one = [&scope]<typename T>() {
    // A type the scope already has keeps its registration, so a second call for the same scope
    // changes nothing.
    if (!scope.isRegistered<T>()) scope.registerFactory<T>([] { return sl().get<T>(); });
  };
  (one.template operator()<Holders>(), ...);
}

const HomeLibraryTable kTable{&registerHomeServices, &provideHomeStateHolders, &buildHomeScreen};

}  // namespace

void registerHomeServices(ServiceLocator& locator, const LocatorOptions& options) {
  // An empty path leaves the widget's directory as it was.
  if (!options.assetsDirectory.empty()) HelpTooltipWidget::setAssetsDirectory(options.assetsDirectory);
  // A copy of the shared pointer, because the factory below captures it and may run after options
  // is gone.
  std::shared_ptr<storage::SecureStore> secureStore = options.secureStore;
  registerHubService<services::EcommerceService>(locator);
  registerHubService<services::TrackService>(locator);
  registerHubService<services::GamificationService>(locator);
  registerHubService<services::NudgeService>(locator);
  registerHubService<services::AiChatService>(locator);
  registerHubService<services::ComplianceService>(locator);
  registerHubService<services::SkillGapService>(locator);
  registerHubService<services::ContentFactoryService>(locator);
  registerHubService<services::UgcService>(locator);
  registerHubService<services::QuizService>(locator);
  registerHubService<services::InteractionService>(locator);
  registerHubService<services::PoaService>(locator);
  // The constructor gets the dereferenced store, so secureStore must not be null by the time this
  // factory runs.
  locator.registerLazySingleton<services::OfflineVideoService>(
      [secureStore] { return keeping(secureStore, new services::OfflineVideoService(*secureStore)); });
  locator.registerLazySingleton<services::OfflineSyncService>([] {
    return std::make_shared<services::OfflineSyncService>(use<storage::PreferencesStore>(), use<ApiService>(),
                                                          use<AuthService>());
  });
  registerHubService<services::SpacedRepetitionService>(locator);
  std::shared_ptr<media::MediaPlayerFactory> playerFactory = options.playerFactory;
  locator.registerLazySingleton<services::VideoPreloadService>([playerFactory] {
    auto preload = std::make_shared<services::VideoPreloadService>();
    // Unlike the store, the player factory may be null; the preload service then stays as
    // constructed.
    if (playerFactory) preload->setPlayerFactory(playerFactory);
    return preload;
  });

  // The first type is the holder, the rest are the services it works with. ApiService,
  // AuthService, VideoService and StorageService are not registered in this function, so the
  // locator must have them from elsewhere by the time a holder needing them is created.
  registerStateHolder<ManagementProvider, ApiService, AuthService, services::EcommerceService, services::VideoService>(
      locator);
  registerStateHolder<ProfileProvider, ApiService, AuthService, services::VideoService>(locator);
  registerStateHolder<TrackProvider, services::TrackService>(locator);
  registerStateHolder<GamificationProvider, services::GamificationService>(locator);
  registerStateHolder<AiChatProvider, services::AiChatService>(locator);
  registerStateHolder<ComplianceProvider, services::ComplianceService>(locator);
  registerStateHolder<SkillGapProvider, services::SkillGapService>(locator);
  registerStateHolder<ContentFactoryProvider, services::ContentFactoryService>(locator);
  registerStateHolder<AiModerationProvider, services::ContentFactoryService>(locator);
  registerStateHolder<UgcProvider, services::UgcService, services::StorageService>(locator);
  registerStateHolder<OfflineVideoProvider, services::OfflineVideoService, services::OfflineSyncService>(locator);
  registerStateHolder<PoaProvider, services::PoaService>(locator);
  registerStateHolder<SpacedRepetitionProvider, services::SpacedRepetitionService>(locator);
}

// A new holder needs an entry both here and in registerHomeServices(): without the one here this
// call does not offer it to the scope, without the other the locator has nothing to return.
void provideHomeStateHolders(ui::StateScope& scope) {
  provide<ManagementProvider, ProfileProvider, TrackProvider, GamificationProvider, AiChatProvider,
          OfflineVideoProvider, SkillGapProvider, ContentFactoryProvider, AiModerationProvider, UgcProvider,
          PoaProvider, SpacedRepetitionProvider, ComplianceProvider>(scope);
}

// The arguments matter only to some screens: config to Profile and Feed, videoId and ltiToken to
// LtiPlayer. Management and OfflineLibrary ignore all three. The caller owns the returned widget.
std::unique_ptr<Gtk::Widget> buildHomeScreen(HomeScreen screen, const AppConfig& config, const std::string& videoId,
                                             const std::optional<std::string>& ltiToken) {
  switch (screen) {
    case HomeScreen::Management:
      // Platform operators start on the platform's own health.
      return std::make_unique<ManagementScreen>("tabObservability");
    case HomeScreen::Profile:
      return std::make_unique<ProfileScreen>(config);
    case HomeScreen::Feed:
      return std::make_unique<VideoFeedScreen>(config);
    case HomeScreen::LtiPlayer:
      return std::make_unique<LtiPlayerScreen>(videoId, ltiToken);
    case HomeScreen::OfflineLibrary:
      return std::make_unique<OfflineLibraryScreen>();
  }
  return nullptr;
}

}  // namespace quorlen::app

// C linkage keeps the symbol name unmangled and default visibility exports it even from a build
// that hides symbols, so it can be looked up by name at run time; renaming it breaks such a
// lookup. The table is static and must not be freed, and its functions can be called only while
// this library stays loaded.
extern "C" __attribute__((visibility("default"))) const quorlen::app::HomeLibraryTable* quorlen_home_library() {
  return &quorlen::app::kTable;
}
