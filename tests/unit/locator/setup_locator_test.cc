/*
 * Runs the application's set-up on the global locator, with a test backend, a fake clock, a
 * temporary preferences file and fake desktop services passed in through the options. The fixture
 * prepares these but leaves the call to setupLocator to each test, which can change the options
 * first. The tests then look at what is registered, what already exists, and what a look-up
 * creates along the way. Because the locator and the environment settings are shared by the whole
 * process, the fixture clears both after each test.
 */
#include "app/shell/setup_locator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/account/gamification_provider.h"
#include "app/account/gamification_service.h"
#include "app/account/profile_provider.h"
#include "app/commerce/ecommerce_service.h"
#include "app/console/management_provider.h"
#include "app/console/nudge_service.h"
#include "app/console_content/compliance_provider.h"
#include "app/console_content/compliance_service.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/console_content/skill_gap_service.h"
#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/notifications/accessibility_service.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/preferences/theme_provider.h"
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
#include "app/feed/offline_sync_service.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/offline_video_service.h"
#include "app/feed/poa_provider.h"
#include "app/feed/poa_service.h"
#include "app/feed/quiz_service.h"
#include "app/feed/video_preload_service.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_chat_service.h"
#include "app/learning/spaced_repetition_provider.h"
#include "app/learning/spaced_repetition_service.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_service.h"
#include "app/shell/main.h"
#include "app/shell/state_holder_scope.h"
#include "platform/async/fake_clock.h"
#include "platform/services/clipboard_service.h"
#include "platform/services/fake_desktop_notifier.h"
#include "platform/services/fake_file_chooser.h"
#include "platform/services/image_picker.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/storage/storage_error.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using namespace services;

// An empty tag that carries a list of types, so that a function can deduce the list from a plain
// value without making any of the listed objects.
template <typename... T>
struct Types {};

using Services =
    Types<ApiService, AuthService, NotificationService, VideoService, StorageService, EcommerceService, TrackService,
          GamificationService, NudgeService, AiChatService, ComplianceService, SkillGapService, ContentFactoryService,
          UgcService, AccessibilityService, QuizService, InteractionService, PoaService, OfflineVideoService,
          OfflineSyncService, SpacedRepetitionService, VideoPreloadService, ClipboardService>;
using StateHolders =
    Types<ManagementProvider, ProfileProvider, TrackProvider, GamificationProvider, AiChatProvider, ComplianceProvider,
          SkillGapProvider, ContentFactoryProvider, AiModerationProvider, UgcProvider, OfflineVideoProvider,
          PoaProvider, SpacedRepetitionProvider, ThemeProvider, LanguageProvider>;

class SetupLocatorTest : public ::testing::Test {
 protected:
  SetupLocatorTest() {
    test::installSampleData(backend);
    // Has to be in place before setupLocator runs, since the API service takes its base address
    // from here.
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    options.secureStore = secure;
    // A plain pointer into the fixture: the locator must be emptied before the clock goes.
    options.clock = &clock;
    options.preferencesFile = dir.path() / "preferences.json";
    options.desktopNotifier = notifier;
  }
  ~SetupLocatorTest() override {
    // A destructor's body runs before the members are destroyed, so the services go while the
    // clock, the backend and the temporary folder they were set up with still exist.
    sl().reset();
    DotEnv::instance().reset({});
  }

  template <typename... T>
  static void expectRegistered(Types<T...>) {
    // Gathers the names of all missing types before checking, so one failure message lists them
    // together instead of stopping at the first.
    std::vector<std::string> missing;
    ((sl().isRegistered<T>() ? void() : missing.push_back(ServiceLocator::nameOf(typeid(T)))), ...);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  // Built from the clock, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  std::shared_ptr<storage::MemorySecureStore> secure = std::make_shared<storage::MemorySecureStore>(clock);
  std::shared_ptr<services::FakeDesktopNotifier> notifier = std::make_shared<services::FakeDesktopNotifier>();
  LocatorOptions options;
};

TEST_F(SetupLocatorTest, OnlyThePreferencesAndTheSessionHubExistAfterwards) {
  setupLocator(options);

  // 23 services, 15 state holders and the preferences store make 39. A type added to the set-up
  // needs this number and the matching list above changed together.
  EXPECT_EQ(sl().registeredCount(), 39u);
  EXPECT_TRUE(sl().isRegistered<storage::PreferencesStore>());
  expectRegistered(Services{});
  expectRegistered(StateHolders{});

  // The exact count shows that the other 36 registrations are still lazy; the three that exist are
  // named by the checks below.
  EXPECT_EQ(sl().createdCount(), 3u);
  EXPECT_TRUE(sl().isCreated<storage::PreferencesStore>());
  EXPECT_TRUE(sl().isCreated<ApiService>());
  EXPECT_TRUE(sl().isCreated<AuthService>());
  EXPECT_EQ(sl().get<storage::PreferencesStore>()->path(), options.preferencesFile);
  EXPECT_EQ(sl().get<ApiService>()->baseUrl(), backend.baseUrl());

  // The sign-in callback reaches the notification service.
  auto hub = sl().get<AuthService>();
  ASSERT_TRUE(hub->onAuthenticated);
  hub->onAuthenticated();
  // It was not among the three objects made by the set-up, so the callback itself must have looked
  // it up.
  EXPECT_TRUE(sl().isCreated<NotificationService>());
  EXPECT_EQ(&sl().get<NotificationService>()->notifier(), notifier.get());
}

TEST_F(SetupLocatorTest, ImagePickerIsTheLaunchersOpenDialogLimitedToImages) {
  setupLocator(options);
  // Without a file chooser in the options there is no picker to look up at all, rather than one
  // that fails when used.
  EXPECT_FALSE(sl().isRegistered<services::ImagePicker>());

  // The second set-up registers the same types again, which the locator refuses with a logic_error
  // unless it is emptied first.
  sl().reset();
  auto chooser = std::make_shared<services::FakeFileChooser>();
  // Queued before the pick, so the request finds its answer waiting and the await below can
  // finish.
  chooser->queueAnswer(std::filesystem::path("/home/bruno/foto.webp"));
  options.fileChooser = chooser;
  setupLocator(options);
  std::shared_ptr<services::ImagePicker> picker = sl().get<services::ImagePicker>();
  services::ImagePickOptions pick;
  pick.title = "Alterar foto de perfil";
  EXPECT_EQ(test::await(picker->pickImage(std::move(pick))), std::filesystem::path("/home/bruno/foto.webp"));
  // An assertion that ends the test, because the next line indexes into the list.
  ASSERT_EQ(chooser->openRequests().size(), 1u);
  const services::OpenFileOptions& asked = chooser->openRequests()[0].options;
  EXPECT_EQ(asked.title, "Alterar foto de perfil");
  ASSERT_EQ(asked.filters.size(), 1u);
  // Each pattern is searched for on its own, so neither the order nor additional patterns make the
  // test fail.
  for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.webp", "*.gif"}) {
    const auto& patterns = asked.filters[0].patterns;
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), pattern), patterns.end()) << pattern;
  }
}

TEST_F(SetupLocatorTest, ServicesAreSharedAndEveryStateHolderLookUpMakesANewOne) {
  setupLocator(options);
  auto videos = sl().get<VideoService>();
  EXPECT_EQ(sl().get<VideoService>(), videos);
  EXPECT_EQ(sl().get<StorageService>(), sl().get<StorageService>());

  auto firstTracks = sl().get<TrackProvider>();
  auto secondTracks = sl().get<TrackProvider>();
  // Both holders are still alive here, so different pointers really mean two objects and not one
  // address used twice.
  EXPECT_NE(firstTracks, secondTracks);
  // Making the provider created the service behind it; unlike the providers, that service stays in
  // the locator.
  EXPECT_TRUE(sl().isCreated<TrackService>());

  // The attention state fetches the quiz service itself.
  EXPECT_FALSE(sl().isCreated<QuizService>());
  auto attention = sl().get<PoaProvider>();
  EXPECT_TRUE(sl().isCreated<PoaService>());
  EXPECT_TRUE(sl().isCreated<QuizService>());
}

TEST_F(SetupLocatorTest, StateHolderScopeMakesEachHolderOnceWhenFirstRead) {
  setupLocator(options);
  auto scope = createStateHolderScope();
  // The scope starts with registrations only; a holder is made when it is first read.
  EXPECT_EQ(scope->createdCount(), 0u);
  EXPECT_TRUE(scope->isRegistered<ManagementProvider>());
  EXPECT_TRUE(scope->isRegistered<LanguageProvider>());

  ThemeProvider& theme = scope->get<ThemeProvider>();
  EXPECT_EQ(&scope->get<ThemeProvider>(), &theme);
  // Two reads of the theme count as one creation, in contrast to the locator itself, where each
  // look-up of a state holder gives a new one.
  EXPECT_EQ(scope->createdCount(), 1u);
  scope->get<UgcProvider>();
  EXPECT_EQ(scope->createdCount(), 2u);
  EXPECT_TRUE(sl().isCreated<StorageService>());
  // Ends the holders while the locator still keeps the services; the fixture empties the locator
  // only afterwards.
  scope.reset();
}

TEST_F(SetupLocatorTest, ResettingTheLocatorSavesAndClosesThePreferences) {
  setupLocator(options);
  // A weak pointer watches the store without keeping it alive, so the check after the reset sees
  // whether the locator held the last reference.
  std::weak_ptr<storage::PreferencesStore> store = sl().get<storage::PreferencesStore>();
  // Changed just before: its write is not due yet.
  { auto unsaved = store.lock()->setString("company_id", "company-acme"); }

  sl().reset();
  // Nothing else keeps it open: a store outliving its owner would save into
  // its folder after the owner removed it.
  EXPECT_TRUE(store.expired());
  std::ifstream in(options.preferencesFile);
  // The quotes are part of the search, so the value must stand in the file as a complete JSON
  // string.
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("\"company-acme\""), std::string::npos);
}

TEST_F(SetupLocatorTest, PreferencesThatCannotBeReadStopTheSetUp) {
  // Well-formed JSON, but an array where the preferences need an object.
  const std::string unreadable = "[\"not\", \"an object\"]";
  std::ofstream(options.preferencesFile) << unreadable;
  EXPECT_THROW(setupLocator(options), storage::StorageError);
  // The failure comes before the session hub is registered, so no half-built session can be looked
  // up.
  EXPECT_FALSE(sl().isRegistered<AuthService>());
  std::ifstream in(options.preferencesFile);
  // The contents must survive unchanged: a set-up that fell back to empty preferences could
  // overwrite what the user had.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), unreadable);

  options.secureStore = nullptr;
  // The unreadable file is still in place, so getting invalid_argument instead of a StorageError
  // shows that the options are checked before the file is read.
  EXPECT_THROW(setupLocator(options), std::invalid_argument);
}

TEST_F(SetupLocatorTest, StartUpTasksDiscoverTheTenantAtTheConfiguredBase) {
  setupLocator(options);
  test::await(runStartupTasks());

  auto discoveries = backend.requests();
  // Exactly one request in total also means that setupLocator sent none of its own.
  ASSERT_EQ(discoveries.size(), 1u);
  EXPECT_EQ(discoveries[0].method, "GET");
  EXPECT_EQ(discoveries[0].path, "/auth/discover");
  // Discovery happens before anyone has signed in, so the request identifies itself with the
  // public tenant key from the settings.
  EXPECT_EQ(discoveries[0].header("x-api-key"), AppSettings::current().publicTenantKey);
  EXPECT_EQ(sl().get<AuthService>()->config().appName(), "Quorlen");
  EXPECT_TRUE(sl().isCreated<NotificationService>());
}

}  // namespace
}  // namespace quorlen::app
