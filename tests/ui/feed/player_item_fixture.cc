/*
 * Sets up the surroundings in which one player page runs, and gives tests the means to drive the
 * page and read back what it did. The constructor fills the backend, the settings and the service
 * locator before it builds the shell, because the pages take their providers from factories that
 * draw on the locator. show() then puts a page on the navigator and keeps it in `item`, through
 * which player() and playThrough() reach the fake player. Locator, shell and page share one fake
 * clock, so a single advance() moves time for them together. The destructor takes everything down
 * from the page outwards to the locator.
 */
#include "tests/ui/feed/player_item_fixture.h"

#include <gtkmm/box.h>

#include "app/account/profile_provider.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/feed/offline_sync_service.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/offline_video_service.h"
#include "app/feed/poa_service.h"
#include "app/learning/track_provider.h"
#include "app/learning/track_service.h"
#include "app/shell/setup_locator.h"
#include "platform/storage/memory_secure_store.h"
#include "tests/backend/sample_data.h"

namespace quorlen::app {
namespace {

// The pages' surfaces draw in software: these tests drive fake players, and
// llvmpipe's JIT deadlocks with the sanitizer's full unwinding on allocation.
// Set before main, which reads it when it opens the display.
const bool glDisabled = setenv("GDK_GL", "disable", 1) == 0;

}  // namespace

// The overrides write one line of text to `calls` and finish without calling the base class, so a
// test compares strings and no real attention logic runs.
async::Task<void> RecordingPoaProvider::initializeVideoPoa(VideoModel video) {
  calls.push_back("initializeVideoPoa " + video.id());
  co_return;
}

async::Task<void> RecordingPoaProvider::generateCheckpoints(double durationSeconds) {
  // The cast cuts off the fraction: 12.9 seconds is recorded as "generateCheckpoints 12".
  calls.push_back("generateCheckpoints " + std::to_string(int(durationSeconds)));
  co_return;
}

// The player is ignored and the position cut to whole seconds, so positions 1.0 and 1.5 leave the
// same entry.
void RecordingPoaProvider::checkPosition(std::shared_ptr<media::MediaPlayer>, double positionSeconds) {
  calls.push_back("checkPosition " + std::to_string(int(positionSeconds)));
}

async::Task<void> RecordingPoaProvider::verifyCompletionAndCertify() {
  calls.push_back("verifyCompletionAndCertify");
  co_return;
}

PlayerItemTest::PlayerItemTest() {
  // Makes a failed setenv show up as a test failure.
  EXPECT_TRUE(glDisabled);
  test::installSampleData(backend);
  // The address has to be in place before setupLocator(), so that services built there talk to the
  // test backend.
  DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
  TelemetryService::instance().initialize(backend.baseUrl());
  dir_ = std::make_unique<test::TempDir>();
  players = std::make_shared<media::FakeMediaPlayerFactory>();
  LocatorOptions options;
  options.secureStore = std::make_shared<storage::MemorySecureStore>(clock);
  options.clock = &clock;
  options.preferencesFile = dir_->path() / "preferences.json";
  options.playerFactory = players;
  setupLocator(std::move(options));

  connectivity = std::make_shared<services::FakeConnectivity>(services::ConnectivityResult::Wifi);
  poa = std::make_shared<RecordingPoaProvider>(*sl().get<services::PoaService>());
  scope = std::make_unique<ui::StateScope>();
  // The choice is made when the factory runs, not here, so a test can still set `attention` after
  // construction, up to the moment a page asks for the provider.
  scope->registerFactory<PoaProvider>([this]() -> std::shared_ptr<PoaProvider> { return attention ? attention : poa; });
  scope->registerFactory<OfflineVideoProvider>([this] {
    // Also read late. The default state gets the fixture's own connectivity object, so a test that
    // calls connectivity->set() changes what this provider sees.
    if (offlineState) return offlineState;
    return std::make_shared<OfflineVideoProvider>(*sl().get<services::OfflineVideoService>(),
                                                  *sl().get<services::OfflineSyncService>(), connectivity);
  });
  scope->registerFactory<ProfileProvider>([] { return sl().get<ProfileProvider>(); });
  scope->registerFactory<TrackProvider>([] { return sl().get<TrackProvider>(); });

  shell = std::make_unique<ui::AppShell>(clock);
  scope->attach(*shell);
  window.set_default_size(800, 600);
  window.add(*shell);
  // The home page: it gives the pages pushed by show() something to return to when they are
  // popped.
  shell->navigator().push(std::make_unique<Gtk::Box>());
  window.show_all();
  test::pumpPending();
}

// The order matters. The page goes while its shell and providers still exist, and the shell is
// taken out of the window before it is destroyed. Free-running tasks are settled before the
// locator is emptied, since they may still be using its services.
PlayerItemTest::~PlayerItemTest() {
  item.reset();
  window.remove();
  shell.reset();
  scope.reset();
  test::pumpPending();
  test::settleFreeRunningTasks();
  sl().reset();
  DotEnv::instance().reset({});
}

// login() answers with an error or with nothing, so nullopt is success. A failed assertion leaves
// only this helper: the calling test carries on with the failure recorded.
void PlayerItemTest::signIn(const std::string& email) {
  auto auth = sl().get<services::AuthService>();
  ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  ASSERT_TRUE(auth->currentUser().has_value());
}

// update() replaces whole top-level keys and does not merge inside them: passing {"tags",
// {"solo"}} leaves just "solo", not three tags.
VideoModel PlayerItemTest::video(const nlohmann::json& changes) {
  nlohmann::json json = {{"public_id", "vid-1"},
                         {"url", "https://media.example.test/videos/vid-1.mp4"},
                         {"titulo", "videos/video_segurança-no_trabalho 1700000000123"},
                         {"tags", {"nr12", "safety"}},
                         {"likes", 3},
                         {"commentsCount", 2}};
  json.update(changes);
  return VideoModel::fromJson(json);
}

AppConfig PlayerItemTest::config(bool training, const std::string& model) {
  return AppConfig::fromMap({{"app_name", "Quorlen"},
                             {"model", model},
                             {"primary_color", "#1E5EFF"},
                             {"enable_gifts", false},
                             {"enable_training_progress", training}});
}

// The intro is off in the params built here; a test that wants it sets playIntro on the result
// before calling show().
VideoPlayerItem::Params PlayerItemTest::params(const VideoModel& video, bool active, const AppConfig& config) {
  VideoPlayerItem::Params params;
  params.config = config;
  params.video = video;
  params.isActive = active;
  params.playIntro = false;
  return params;
}

// Each call adds a route, so the navigator gets one deeper. Assigning `item` destroys the page
// from an earlier call, which makes references to it or its parts stale, while its emptied box
// stays on the navigator.
VideoPlayerItem& PlayerItemTest::show(VideoPlayerItem::Params params) {
  VideoPlayerItem::Environment environment;
  environment.clock = &clock;
  environment.lifecycle = &lifecycle;
  auto page = std::make_unique<Gtk::Box>();
  // Taken before push() receives the pointer, because the box is still needed afterwards to show
  // its children.
  Gtk::Box& host = *page;
  item = std::make_unique<VideoPlayerItem>(std::move(params), environment);
  host.pack_start(*item, Gtk::PACK_EXPAND_WIDGET);
  shell->navigator().push(std::move(page));
  host.show_all();
  test::pumpPending();
  return *item;
}

// Does nothing without a page. The box that held the page stays on the navigator, so the depth
// does not change.
void PlayerItemTest::closePage() {
  if (!item) return;
  if (Gtk::Container* parent = item->get_parent()) parent->remove(*item);
  item.reset();
}

// Needs a page from show(). A page that has no player yet ends in the same exception as one with
// another kind of player, since the cast gives null for both.
media::FakeMediaPlayer& PlayerItemTest::player() {
  auto* fake = dynamic_cast<media::FakeMediaPlayer*>(item->player().get());
  if (!fake) throw std::runtime_error("the page has no fake player");
  return *fake;
}

// The path must match exactly, and a matching request whose body is not JSON makes parse() throw.
std::vector<nlohmann::json> PlayerItemTest::posts(const std::string& path) const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : backend.requests()) {
    if (request.method == "POST" && request.path == path) bodies.push_back(nlohmann::json::parse(request.body));
  }
  return bodies;
}

std::vector<nlohmann::json> PlayerItemTest::historyPosts() const { return posts("/history"); }

// The clock moves before each position event, so the page handles the event at the matching time.
// From 0 to 2500 ms the events come at 1000, 2000 and 2500. When `from` is not below `to`, only
// the playing event is sent. The player is left playing at the end.
void PlayerItemTest::playThrough(std::chrono::milliseconds from, std::chrono::milliseconds to) {
  player().emitPlaying(true);
  for (auto at = from; at < to;) {
    const auto next = std::min(at + std::chrono::milliseconds(1000), to);
    clock.advance(next - at);
    player().emitPosition(next);
    at = next;
  }
}

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t PlayerItemTest::countLogged(const std::string& text) const {
  size_t count = 0;
  for (const auto& line : logs.lines()) count += line.find(text) != std::string::npos;
  return count;
}

// Goes depth first, putting a button ahead of those nested in it. Visibility is not looked at, so
// hidden buttons are returned too.
std::vector<Gtk::Button*> PlayerItemTest::buttonsIn(Gtk::Widget& widget) {
  std::vector<Gtk::Button*> buttons;
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) buttons.push_back(button);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      for (Gtk::Button* found : buttonsIn(*child)) buttons.push_back(found);
    }
  }
  return buttons;
}

}  // namespace quorlen::app
