#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "app/feed/poa_provider.h"
#include "app/feed/video_player_item.h"
#include "platform/async/fake_clock.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/fake_media_player_factory.h"
#include "platform/services/fake_connectivity.h"
#include "platform/ui/lifecycle/fake_app_lifecycle.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

class OfflineVideoProvider;

// Records how a player page drives proof of attention.
class RecordingPoaProvider : public PoaProvider {
 public:
  using PoaProvider::PoaProvider;
  async::Task<void> initializeVideoPoa(VideoModel video) override;
  async::Task<void> generateCheckpoints(double durationSeconds) override;
  void checkPosition(std::shared_ptr<media::MediaPlayer> player, double positionSeconds) override;
  async::Task<void> verifyCompletionAndCertify() override;

  std::vector<std::string> calls;
};

// One player page in a shown window, over a service locator filled against
// the test backend (demo tenants and accounts), with fake players, a fake
// clock, a fake lifecycle and settable connectivity.
class PlayerItemTest : public ::testing::Test {
 protected:
  static constexpr const char* kSocialUser = "ana@quorlen.demo";
  static constexpr const char* kB2bUser = "bruno@acme.demo";

  PlayerItemTest();
  ~PlayerItemTest() override;

  void signIn(const std::string& email = kSocialUser);
  // A video with an id, a remote address and a title; `changes` are merged in.
  static VideoModel video(const nlohmann::json& changes = nlohmann::json::object());
  static AppConfig config(bool training, const std::string& model = "social");
  static VideoPlayerItem::Params params(const VideoModel& video, bool active = true,
                                        const AppConfig& config = AppConfig::defaultConfig());

  // Shows the page on a page of its own above a home page.
  VideoPlayerItem& show(VideoPlayerItem::Params params);
  // Takes the page away as the pager and the navigator do: out of the
  // widget tree first, then destroyed.
  void closePage();
  // The page's player as the fake it is.
  media::FakeMediaPlayer& player();
  // The bodies of the POST /history requests so far.
  std::vector<nlohmann::json> historyPosts() const;
  std::vector<nlohmann::json> posts(const std::string& path) const;
  // Runs the clock with the player playing from `from` to `to`, one
  // position event a second (and the last one at `to`).
  void playThrough(std::chrono::milliseconds from, std::chrono::milliseconds to);
  size_t countLogged(const std::string& text) const;
  // The buttons inside `widget`, in tree order.
  static std::vector<Gtk::Button*> buttonsIn(Gtk::Widget& widget);

  test::LogCapture logs;
  test::TestBackend backend;
  async::FakeClock clock;
  std::shared_ptr<media::FakeMediaPlayerFactory> players;
  ui::FakeAppLifecycle lifecycle;
  std::shared_ptr<services::FakeConnectivity> connectivity;
  std::shared_ptr<RecordingPoaProvider> poa;
  // When set before show(), the pages get this attention state instead of
  // the recording one.
  std::shared_ptr<PoaProvider> attention;
  // When set before the page first reads it, the offline state the page finds.
  std::shared_ptr<OfflineVideoProvider> offlineState;
  Gtk::Window window;
  std::unique_ptr<ui::AppShell> shell;
  std::unique_ptr<ui::StateScope> scope;
  std::unique_ptr<VideoPlayerItem> item;

 private:
  std::unique_ptr<test::TempDir> dir_;
};

}  // namespace quorlen::app
