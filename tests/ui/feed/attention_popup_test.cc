/*
 * Drives a popup that stops a player page at set positions, from its opening through the countdown
 * to an answer or expiry. The fixture runs the attention state on a fake clock and scripted random
 * draws, so seconds and button places are exact. A typical test shows a video, plays to a
 * checkpoint, presses a button or moves the clock, then compares the player's calls and the posted
 * bodies. Popups come and go through the main loop, so it is pumped before they are checked, and a
 * popup reference is dead once the popup is gone.
 */
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/attention_popup_widget.h"
#include "app/feed/poa_provider.h"
#include "app/feed/poa_service.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/ui/feed/player_item_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using PoaJson = nlohmann::json;

const Gdk::RGBA kAmber("#FFC107");
const Gdk::RGBA kRed("#F44336");
const Gdk::RGBA kWhite("#FFFFFF");

Gdk::RGBA colorOf(Gtk::Widget& widget) { return widget.get_style_context()->get_color(widget.get_state_flags()); }

// The attention popup on a real player page, driven by the real attention
// state on the fake clock, with scripted random draws (0.5 once used up).
class AttentionPopupTest : public PlayerItemTest {
 protected:
  AttentionPopupTest() {
    // The catalogue's quizzes and attention records.
    test::installCatalogueSampleData(backend);
    PoaProvider::Environment environment;
    environment.clock = &clock;
    environment.random = [this] {
      if (draws.empty()) return 0.5;
      const double draw = draws.front();
      draws.pop_front();
      return draw;
    };
    attention = std::make_shared<PoaProvider>(*sl().get<services::PoaService>(), std::move(environment));
    signIn(kB2bUser);
  }
  // The page goes before the state it shows. Both are dropped here rather than in the base class
  // because the random callback reads draws, which is destroyed before the base members.
  ~AttentionPopupTest() override {
    item.reset();
    attention.reset();
  }

  // Shows an active page for `changes` and reports a `seconds` long medium.
  VideoPlayerItem& showVideo(const PoaJson& changes, std::chrono::milliseconds duration) {
    EXPECT_TRUE(changes.is_object());
    // changes is merged over the default, so a caller can also override requiresPoa. update()
    // needs a JSON object and throws on another type.
    PoaJson all = {{"requiresPoa", true}};
    all.update(changes);
    VideoPlayerItem& page = show(params(video(all)));
    // The duration is reported only once the page is initialized, and the wait after it keeps
    // playback from starting before there are checkpoints to reach.
    EXPECT_TRUE(test::pumpUntil([&] { return page.isInitialized(); }));
    player().emitDuration(duration);
    EXPECT_TRUE(test::pumpUntil([&] { return !attention->checkpoints().empty(); }));
    return page;
  }

  // Plays to `to` and waits for the popup of the checkpoint opened there.
  AttentionPopupWidget& playToCheckpoint(std::chrono::milliseconds from, std::chrono::milliseconds to) {
    playThrough(from, to);
    test::pumpPending();
    AttentionPopupWidget* popup = item->attentionPopup();
    // A reference is returned, so a missing popup has to end the test here; an exception does that
    // where ASSERT_ cannot, since it needs a void function.
    if (!popup) throw std::runtime_error("no popup at " + std::to_string(to.count()) + " ms");
    return *popup;
  }

  bool popupGone() {
    test::pumpPending();
    return item->attentionPopup() == nullptr;
  }

  // Clamped to the calls made: asking for 2 after a single call gives that one, and the comparison
  // fails instead of reading before the start of the list.
  std::vector<std::string> lastCalls(std::size_t n) {
    const auto& calls = player().calls();
    return std::vector<std::string>(calls.end() - std::min(n, calls.size()), calls.end());
  }

  std::deque<double> draws;
};

TEST_F(AttentionPopupTest, APresenceCheckShowsOverEverythingCountsDownAndResumesOnThePress) {
  VideoPlayerItem& page = showVideo({{"public_id", "demo-acme-2"}}, 60s);
  AttentionPopupWidget& popup = playToCheckpoint(0ms, 30s);
  EXPECT_EQ(lastCalls(1), (std::vector<std::string>{"pause"}));
  // The topmost layer of the page.
  auto* layers = dynamic_cast<Gtk::Overlay*>(popup.get_parent());
  ASSERT_NE(layers, nullptr);
  // Gtk::Overlay draws its children in order, so the last one lies on top.
  EXPECT_EQ(layers->get_children().back(), &popup);
  EXPECT_TRUE(popup.is_visible());
  EXPECT_EQ(popup.titleLabel().get_text(), "Controle de Atenção!");
  EXPECT_TRUE(popup.presenceButton().is_visible());
  EXPECT_FALSE(popup.questionPanel().is_visible());
  EXPECT_EQ(popup.countdownLabel().get_text(), "30s");

  struct Step {
    std::chrono::milliseconds advance;
    const char* text;
    Gdk::RGBA ring;
    Gdk::RGBA number;
  };
  // The advances add up: 30 - 19 = 11 s is still amber with a white number, and one second more
  // reaches 10 s, where ring and number are both red. The two steps pin the change to the 10 s
  // mark.
  for (const Step& step : {Step{19s, "11s", kAmber, kWhite}, Step{1s, "10s", kRed, kRed}}) {
    clock.advance(step.advance);
    test::pumpPending();
    // Stops the test if the popup was replaced, because popup would then refer to a destroyed
    // widget.
    ASSERT_EQ(item->attentionPopup(), &popup) << "the same checkpoint keeps its popup";
    EXPECT_EQ(popup.countdownLabel().get_text(), step.text);
    EXPECT_EQ(colorOf(popup.countdownRing()), step.ring) << step.text;
    EXPECT_EQ(colorOf(popup.countdownLabel()), step.number) << step.text;
  }

  popup.presenceButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return popupGone(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return !posts("/api/b2b/poa/checkpoint").empty(); }));
  // A presence check has no question text; its position in seconds, 30.0, serves as the
  // questionId.
  EXPECT_EQ(posts("/api/b2b/poa/checkpoint"),
            (std::vector<PoaJson>{{{"videoId", "demo-acme-2"}, {"questionId", "30.0"}, {"answeredCorrectly", true}}}));
  EXPECT_EQ(lastCalls(1), (std::vector<std::string>{"play"}));
  EXPECT_TRUE(attention->checkpoints()[0].passed);
  (void)page;
}

TEST_F(AttentionPopupTest, OnlyTheActivePageShowsThePopup) {
  VideoPlayerItem& page = showVideo({{"public_id", "demo-acme-2"}}, 60s);
  playToCheckpoint(0ms, 30s);
  const VideoModel current = page.video();
  page.update(current, false);
  EXPECT_TRUE(popupGone());
  EXPECT_TRUE(attention->isCheckpointActive()) << "the page only hides it";
  // A countdown second redraws nothing on an inactive page.
  clock.advance(1s);
  EXPECT_TRUE(popupGone());
}

TEST_F(AttentionPopupTest, AQuestionNeedsAChoiceAndAWrongOneRewindsWithAFreshPopupNextTime) {
  // No swaps: the demo quiz's first question ("Sempre na área de obras", index 0).
  draws = {0.999, 0.999};
  showVideo({{"public_id", "demo-acme-1"}, {"hasQuiz", true}}, 60s);
  AttentionPopupWidget* popup = &playToCheckpoint(0ms, 30s);
  EXPECT_TRUE(popup->questionPanel().is_visible());
  EXPECT_FALSE(popup->presenceButton().is_visible());
  EXPECT_EQ(popup->questionLabel().get_text(), "Quando o capacete deve ser usado?");
  ASSERT_EQ(popup->optionButtons().size(), 3u);
  EXPECT_EQ(popup->optionButtons()[0]->get_accessible()->get_name(), "Sempre na área de obras");
  EXPECT_FALSE(popup->confirmButton().get_sensitive());

  popup->optionButtons()[2]->clicked();
  popup->optionButtons()[1]->clicked();
  EXPECT_EQ(popup->chosen(), 1);
  EXPECT_TRUE(popup->optionButtons()[1]->get_style_context()->has_class("chosen"));
  EXPECT_FALSE(popup->optionButtons()[2]->get_style_context()->has_class("chosen"));
  EXPECT_TRUE(popup->confirmButton().get_sensitive());

  popup->confirmButton().clicked();
  // Checked before the loop is pumped, while the popup still exists: confirming clears the choice
  // at once, which leaves the confirm button disabled.
  EXPECT_FALSE(popup->chosen().has_value());
  EXPECT_FALSE(popup->confirmButton().get_sensitive());
  ASSERT_TRUE(test::pumpUntil([&] { return popupGone(); }));
  // A wrong answer at the first checkpoint goes back to the start and plays on, and no checkpoint
  // is posted for it.
  EXPECT_EQ(lastCalls(2), (std::vector<std::string>{"seek 0", "play"}));
  EXPECT_TRUE(posts("/api/b2b/poa/checkpoint").empty());

  popup = &playToCheckpoint(0ms, 30s);
  EXPECT_FALSE(popup->chosen().has_value()) << "every checkpoint starts without a choice";
  popup->optionButtons()[0]->clicked();
  popup->confirmButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return popupGone() && !posts("/api/b2b/poa/checkpoint").empty(); }));
  // For a question the id is its text, unlike the position used for a presence check.
  EXPECT_EQ(posts("/api/b2b/poa/checkpoint")[0]["questionId"], "Quando o capacete deve ser usado?");
  ASSERT_TRUE(test::pumpUntil([&] { return lastCalls(1) == std::vector<std::string>{"play"}; }));
}

TEST_F(AttentionPopupTest, QuestionsWithoutTextOrOptions) {
  struct Case {
    PoaJson question;
    const char* shown;
    std::size_t options;
  };
  // The first question lacks text and gets the stock caption. The second has no options, so there
  // is nothing to choose and confirming stays impossible.
  const std::vector<Case> cases = {
      {{{"options", {"Sim", "Não"}}, {"correctIndex", 0}}, "Pergunta de Atenção", 2},
      {{{"text", "Qual EPI?"}, {"options", PoaJson::array()}, {"correctIndex", 0}}, "Qual EPI?", 0},
  };
  for (const auto& c : cases) {
    backend.on("GET", "/api/b2b/quiz/vid-1", test::Reply::json(200, PoaJson{{"questions", {c.question}}}));
    showVideo({{"hasQuiz", true}}, 60s);
    AttentionPopupWidget& popup = playToCheckpoint(0ms, 30s);
    EXPECT_EQ(popup.questionLabel().get_text(), c.shown);
    EXPECT_EQ(popup.optionButtons().size(), c.options);
    EXPECT_FALSE(popup.confirmButton().get_sensitive());
    // Without a choice only the countdown ends it.
    clock.advance(30s);
    EXPECT_TRUE(popupGone()) << c.shown;
  }
}

TEST_F(AttentionPopupTest, PresenceSpotsAreDrawnAnewForEachCheckAndStayInsideTheBounds) {
  showVideo(PoaJson::object(), 300s);  // two presence checks, at 100 and 200 s
  struct Case {
    std::chrono::milliseconds from, to;
    double r1, r2;
  };
  for (const Case& c : {Case{0ms, 100s, 0.0, 0.0}, Case{100s, 200s, 0.999, 0.999}}) {
    // The first draw sets the distance from the top, the second the distance from the left; 0.0
    // and 0.999 are the two ends of the range.
    draws = {c.r1, c.r2};
    AttentionPopupWidget& popup = playToCheckpoint(c.from, c.to);
    ASSERT_TRUE(test::pumpUntil([&] { return popup.spot().has_value(); }));
    // The spot is drawn on the popup's first layout; read the sizes that
    // layout gave, once a frame showed it.
    ASSERT_TRUE(ui::waitForPaintedFrame(popup));
    const int width = popup.get_allocated_width();
    const int height = popup.get_allocated_height();
    ASSERT_GT(width, 240);
    ASSERT_GT(height, 240);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(popup.presenceButton().translate_coordinates(popup, 0, 0, x, y));
    // On a 400 by 600 popup the draws of 0.999 give y = int(359.64) + 80 = 439 and x = int(159.84)
    // + 20 = 179. As draws stay below 1, y stays below height - 160 and x below width - 220, which
    // leaves room for the button and its margins.
    EXPECT_EQ(y, static_cast<int>(c.r1 * (height - 240)) + 80);
    EXPECT_EQ(x, static_cast<int>(c.r2 * (width - 240)) + 20);
    EXPECT_GE(y, 80);
    EXPECT_LE(y + AttentionPopupWidget::kPresenceHeight, height - 100);
    EXPECT_GE(x, 20);
    EXPECT_LE(x + AttentionPopupWidget::kPresenceWidth, width - 40);
    popup.presenceButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return popupGone(); }));
  }
}

TEST_F(AttentionPopupTest, OnAPageSmallerThanTheButtonsRoomThePresenceButtonSitsAtItsCorner) {
  // A popup alone in a small window, over the real attention state.
  auto fake = std::make_shared<media::FakeMediaPlayer>();
  test::await(attention->initializeVideoPoa(video({{"requiresPoa", true}})));
  test::await(attention->generateCheckpoints(60));
  for (int s = 0; s <= 30; ++s) attention->checkPosition(fake, s);
  ASSERT_TRUE(attention->isCheckpointActive());

  // A range of 200 - 240 = -40 must count as zero: used as it is, it would give int(-39.96) + 20 =
  // -19 and push the button off the left edge. 239 is the largest whole width still below the room
  // needed.
  for (const std::pair<int, int>& size : {std::pair{200, 200}, std::pair{239, 150}}) {
    Gtk::Window small;
    small.set_default_size(size.first, size.second);
    AttentionPopupWidget popup(*attention, fake, [] { return 0.999; });
    small.add(popup);
    small.show_all();
    ASSERT_TRUE(test::pumpUntil([&] { return popup.spot().has_value(); }));
    int x = -1;
    int y = -1;
    ASSERT_TRUE(popup.presenceButton().translate_coordinates(popup, 0, 0, x, y));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 80);
    small.remove();
  }
}

TEST_F(AttentionPopupTest, FromEightyPercentCertificationsFollowOneAnotherAndEndAtTheFullFigure) {
  showVideo({{"public_id", "demo-acme-2"}}, 60s);
  AttentionPopupWidget& popup = playToCheckpoint(0ms, 30s);
  popup.presenceButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return popupGone(); }));
  playThrough(30s, 60s);
  player().emitCompleted(true);
  // One request at a time: positions reported while one is on its way are
  // folded into the next, and the full figure always goes.
  auto certifications = [&] { return posts("/api/b2b/poa/certify"); };
  auto reachedFull = [&] {
    const auto bodies = certifications();
    return !bodies.empty() && bodies.back()["watchedPercentage"].get<double>() == 100.0;
  };
  ASSERT_TRUE(test::pumpUntil(reachedFull));
  backend.roundTrip();
  test::pumpPending();
  const auto sent = certifications();
  // Positions 48 to 60 s and the completion at the most.
  ASSERT_LE(sent.size(), 13u + 1u);
  double previous = 0.0;
  for (const auto& body : sent) {
    EXPECT_EQ(body["videoId"], "demo-acme-2");
    // The JSON type matters here: a whole 80 has to go out as 80.0, while the watch time goes out
    // as an integer.
    ASSERT_TRUE(body["watchedPercentage"].is_number_float());
    const double percentage = body["watchedPercentage"].get<double>();
    EXPECT_GE(percentage, 80.0);
    EXPECT_LE(percentage, 100.0);
    EXPECT_GE(percentage, previous) << "an older figure went after a newer one";
    previous = percentage;
    EXPECT_TRUE(body["totalWatchTimeSeconds"].is_number_integer());
  }
  EXPECT_EQ(sent.back()["watchedPercentage"].get<double>(), 100.0);
}

TEST_F(AttentionPopupTest, ASignOutTakesThePopupDown) {
  showVideo({{"public_id", "demo-acme-2"}}, 60s);
  playToCheckpoint(0ms, 30s);
  test::await(sl().get<services::AuthService>()->logout());
  EXPECT_TRUE(popupGone());
  // The pause from the checkpoint is wiped, so whatever is recorded after this came from the clock
  // running past the full countdown.
  player().clearCalls();
  clock.advance(30s);
  EXPECT_TRUE(player().calls().empty()) << "no countdown is left to rewind";
}

}  // namespace
}  // namespace quorlen::app
