#include <memory>
#include <string>

#include "app/console_content/ugc_moderation_tab.h"
#include "app/console_content/unified_moderation_tab.h"
#include "app/core/locator/service_locator.h"
#include "platform/media/mpv_player_factory.h"
#include "tests/backend/sample_data_media.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// The tip queue's inline preview with the real engine, on clips made by
// libmpv's own encoder and served by the test backend.
class TipPreviewTest : public ContentTabsTest {
 protected:
  TipPreviewTest() {
    test::installMediaSampleData(backend, test::buildDir() / "test-media");
    media::PlayerSettings quiet;
    quiet.audioOutput = "null";
    sl().registerInstance<media::MediaPlayerFactory>(std::make_shared<media::MpvPlayerFactory>(quiet));
  }

  Json tips() const {
    const std::string media = backend.baseUrl() + "/media/";
    return Json::array({
        {{"_id", "a"}, {"titulo", "Dica A"}, {"url", media + "tip-a.mp4"}},
        {{"_id", "b"}, {"titulo", "Dica B"}, {"url", media + "tip-b.mp4"}},
        {{"_id", "c"}, {"titulo", "Dica C"}, {"url", media + "tip-c.mp4"}},
        {{"_id", "f"}, {"titulo", "Dica F"}, {"url", "file:///etc/hostname"}},
    });
  }

  // The queue shown by the moderation entry, once its list is there.
  UgcModerationTab& queue(UnifiedModerationTab& shell) {
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* tab = dynamic_cast<UgcModerationTab*>(shell.page());
      return tab && named(*tab, "btn_preview_c") != nullptr;
    }));
    return dynamic_cast<UgcModerationTab&>(*shell.page());
  }

  void click(UgcModerationTab& tab, const std::string& name) {
    ASSERT_TRUE(test::pumpUntil([&] { return named(tab, name) != nullptr; })) << name;
    dynamic_cast<Gtk::Button*>(named(tab, name))->clicked();
  }

  // Starts the preview of `id` and waits until the engine has the clip open.
  std::weak_ptr<media::MediaPlayer> previewPlaying(UgcModerationTab& tab, const std::string& id) {
    click(tab, "btn_preview_" + id);
    EXPECT_EQ(tab.preview().tipId(), id);
    std::weak_ptr<media::MediaPlayer> player = tab.preview().player();
    EXPECT_TRUE(test::pumpUntil([&] {
      auto live = player.lock();
      return live && (live->playing() || live->completed() || live->duration().count() > 0);
    })) << logs.joined();
    return player;
  }
};

TEST_F(TipPreviewTest, OnePreviewLivesAtATimeAndEveryWayOutReleasesIt) {
  backend.on("GET", "/api/b2b/ugc/pending", Reply::json(200, tips()));
  backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(200, Json{{"ok", true}}));
  signIn(kManager);
  UnifiedModerationTab& shell = show(std::make_unique<UnifiedModerationTab>());

  // B replaces A: A's player is let go, one player lives.
  UgcModerationTab* tab = &queue(shell);
  std::weak_ptr<media::MediaPlayer> a = previewPlaying(*tab, "a");
  std::weak_ptr<media::MediaPlayer> b = previewPlaying(*tab, "b");
  EXPECT_TRUE(test::pumpUntil([&] { return a.expired(); }));
  EXPECT_FALSE(b.expired());

  // Approving C while B plays ends B's preview.
  click(*tab, "btn_approve_c");
  ASSERT_TRUE(test::pumpUntil([&] { return named(*tab, "btn_preview_c") == nullptr; }));
  EXPECT_TRUE(test::pumpUntil([&] { return b.expired(); }));
  EXPECT_FALSE(tab->preview().active());

  // Leaving for the reports destroys the queue with its preview.
  b = previewPlaying(*tab, "b");
  shell.select(1);
  EXPECT_TRUE(test::pumpUntil([&] { return b.expired(); }));

  // Back on the queue: a local file is refused, logged, and nothing plays.
  shell.select(0);
  tab = &queue(shell);
  click(*tab, "btn_preview_f");
  EXPECT_TRUE(test::pumpUntil([&] { return logs.contains("Error starting preview: "); }));
  std::shared_ptr<media::MediaPlayer> refused = tab->preview().player();
  EXPECT_TRUE(!refused || !refused->playing());
}

}  // namespace
}  // namespace quorlen::app
