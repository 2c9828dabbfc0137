#include "app/console_content/ugc_moderation_tab.h"
#include "app/console_content/unified_moderation_tab.h"
#include "app/core/locator/service_locator.h"
#include "app/creation/ugc_provider.h"
#include "platform/media/mpv_player_factory.h"
#include "tests/backend/sample_data_media.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// The program's engine, remembering every player it made.
class CountingPlayers : public media::MediaPlayerFactory {
 public:
  CountingPlayers() {
    media::PlayerSettings quiet;
    quiet.audioOutput = "null";
    engine_ = std::make_shared<media::MpvPlayerFactory>(quiet);
  }
  std::shared_ptr<media::MediaPlayer> create(Kind kind) override {
    auto player = engine_->create(kind);
    made.push_back(player);
    return player;
  }
  size_t live() const {
    size_t count = 0;
    for (const auto& weak : made) {
      auto player = weak.lock();
      count += player && !player->disposed();
    }
    return count;
  }
  std::vector<std::weak_ptr<media::MediaPlayer>> made;

 private:
  std::shared_ptr<media::MpvPlayerFactory> engine_;
};

class TipPreviewTest : public ContentTabsTest {
 protected:
  TipPreviewTest() {
    test::installMediaSampleData(backend);
    sl().registerInstance<media::MediaPlayerFactory>(players);
    Json tips = Json::array();
    for (const char* id : {"a", "b", "c"}) {
      tips.push_back({{"public_id", std::string("tip-") + id},
                      {"titulo", std::string("Dica ") + id},
                      {"url", backend.baseUrl() + "/media/tip-" + id + ".mp4"}});
    }
    tips.push_back({{"_id", "tip-file"}, {"url", "file:///etc/hostname"}});
    backend.on("GET", "/api/b2b/ugc/pending", Reply::json(200, tips));
    backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(200, Json{{"ok", true}}));
    signIn(kManager);
  }

  bool queueLoaded(Gtk::Widget& root) {
    return test::pumpUntil([&] { return named(root, "btn_preview_tip-c") != nullptr; });
  }
  void press(Gtk::Widget& root, const std::string& name) {
    auto* target = dynamic_cast<Gtk::Button*>(named(root, name));
    ASSERT_NE(target, nullptr) << name;
    target->clicked();
  }
  bool playing(const std::shared_ptr<media::MediaPlayer>& player) {
    return test::pumpUntil([&] { return player && player->playing(); });
  }

  std::shared_ptr<CountingPlayers> players = std::make_shared<CountingPlayers>();
};

// One preview at a time: B stops A; approving C while B plays stops B; the
// file address is refused and logged.
TEST_F(TipPreviewTest, OnePreviewLivesAndModerationStopsIt) {
  UgcModerationTab& tab = show(std::make_unique<UgcModerationTab>());
  ASSERT_TRUE(queueLoaded(tab));
  press(tab, "btn_preview_tip-a");
  ASSERT_TRUE(playing(tab.preview().player())) << logs.joined();
  press(tab, "btn_preview_tip-b");
  ASSERT_TRUE(playing(tab.preview().player())) << logs.joined();
  EXPECT_EQ(tab.preview().tipId(), "tip-b");
  EXPECT_EQ(players->made.size(), 2u);
  EXPECT_EQ(players->live(), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "tip_preview_surface") != nullptr; }));
  EXPECT_NE(named(*named(tab, "ugc_card_tip-b"), "tip_preview_surface"), nullptr);
  EXPECT_TRUE(shows(*named(tab, "ugc_card_tip-b"), "Fechar Preview"));

  press(tab, "btn_approve_tip-c");
  ASSERT_TRUE(snackShows("Vídeo aprovado com sucesso!"));
  EXPECT_EQ(players->live(), 0u);
  EXPECT_FALSE(tab.preview().active());
  ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "tip_preview_surface") == nullptr; }));

  press(tab, "btn_preview_tip-file");
  ASSERT_TRUE(test::pumpUntil([&] { return logs.contains("Error starting preview: "); }));
  EXPECT_TRUE(tab.preview().active());
  press(tab, "btn_preview_tip-file");
  EXPECT_EQ(players->live(), 0u);
}

// Leaving the tip page of the desktop entry releases its preview.
TEST_F(TipPreviewTest, SwitchingToReportsReleasesThePreview) {
  UnifiedModerationTab& unified = show(std::make_unique<UnifiedModerationTab>());
  ASSERT_TRUE(queueLoaded(unified));
  auto* queue = dynamic_cast<UgcModerationTab*>(unified.page());
  ASSERT_NE(queue, nullptr);
  press(unified, "btn_preview_tip-a");
  ASSERT_TRUE(playing(queue->preview().player())) << logs.joined();
  unified.tabButton(1).clicked();
  EXPECT_EQ(players->live(), 0u);
  unified.tabButton(0).clicked();
  ASSERT_TRUE(queueLoaded(unified));
  EXPECT_FALSE(dynamic_cast<UgcModerationTab*>(unified.page())->preview().active());
  EXPECT_EQ(requestsTo("/api/b2b/ugc/pending"), 2u);
}

}  // namespace
}  // namespace quorlen::app
