/*
 * Drives the LMS launch page against a scripted backend and checks its requests, its texts, its
 * layout and what becomes of the launch token. One fixture pushes the page onto a navigator by
 * itself; the other starts the whole application from launch parameters. The page signs in with
 * the token when it has one, then loads the video, and ends in either the player or an error.
 * Replies are scripted before the step that needs them, and the backend's request log is the
 * evidence afterwards. The work is asynchronous, so the tests run the main loop until a state is
 * reached before they read widgets.
 */
#include "app/learning/lti_player_screen.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/learning/ai_chat_bubble.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/lti_chat_panel.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/fake_media_player_factory.h"
#include "platform/ui/messenger/messenger.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_ai_tutor.h"
#include "tests/ui/core/root_view_fixture.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;
using namespace std::chrono_literals;

// The sample backend accepts this token at `/auth/me`, so launches with it get past the sign-in.
// Tests of a refusal use another string.
constexpr const char* kBrunoToken = "demo-token-b2b-user";

// A record the page can decode. The id is used twice, as `public_id` and in the file name: "v1"
// gives a URL that ends in `v1.mp4`. Failing cases use records with a number where a string
// belongs.
Json ltiVideo(const std::string& id) {
  return Json{{"public_id", id}, {"url", "https://media.example.test/videos/" + id + ".mp4"}, {"titulo", "NR-35"}};
}

// The LMS page shown on its own page over the player-page fixture (fake
// players, fake clock), with the real tutor holder.
class LtiPlayerScreenTest : public PlayerItemTest {
 protected:
  LtiPlayerScreenTest() {
    test::installAiTutorSampleData(backend);
    // The scope hands out the holder that the service locator gives. The tests read through
    // `holder()` what the page's chat has changed, so both must reach the same instance.
    scope->registerFactory<AiChatProvider>([] { return sl().get<AiChatProvider>(); });
    backend.on("GET", "/videos/v1", Reply::json(200, ltiVideo("v1")));
  }

  AiChatProvider& holder() { return scope->get<AiChatProvider>(); }

  // Pushes the page and returns a reference to it. The navigator owns the page from then on, so
  // the reference ends with the page's removal. A missing token and an empty one are different
  // inputs here, and the failure table tries both.
  LtiPlayerScreen& open(std::optional<std::string> token, const std::string& videoId = "v1") {
    LtiPlayerScreen::Environment environment;
    environment.clock = &clock;
    environment.lifecycle = &lifecycle;
    auto page = std::make_unique<LtiPlayerScreen>(videoId, std::move(token), environment);
    // Taken before the move below, since `page` is null after it.
    LtiPlayerScreen& shown = *page;
    shell->navigator().push(std::move(page));
    return shown;
  }
  // Waits until the page has left `Loading`. That may be the player or the error, so callers still
  // check which one they got.
  static bool settled(LtiPlayerScreen& page) {
    return test::pumpUntil([&] { return page.view() != LtiPlayerScreen::View::Loading; });
  }
  // Sign-in and video requests in the order they reached the backend. Chat and other traffic is
  // left out, so it cannot disturb the comparison. `rfind(..., 0) == 0` is a prefix test:
  // `/videos/v1` passes, `/api/videos/v1` does not.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : backend.requests()) {
      if (r.path == "/auth/me" || r.path.rfind("/videos/", 0) == 0) out.push_back(r.path);
    }
    return out;
  }
  ui::Messenger& messenger() { return *ui::Messenger::of(shell->navigator()); }
  // The bar on screen (with its icon) shows `text`.
  bool snackShows(const std::string& text) { return messenger().isShowing() && showsText(messenger(), text); }
  // A label under `root` shows `text`.
  static bool showsText(Gtk::Widget& root, const std::string& text) {
    // Walks the widget tree with its own stack. The label's whole text must match, not a part of
    // it, and visibility is not checked: a hidden label counts too.
    std::vector<Gtk::Widget*> pending = {&root};
    while (!pending.empty()) {
      Gtk::Widget* widget = pending.back();
      pending.pop_back();
      if (auto* label = dynamic_cast<Gtk::Label*>(widget); label && label->get_text() == text) return true;
      if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
        for (Gtk::Widget* child : container->get_children()) pending.push_back(child);
      }
    }
    return false;
  }
};

TEST_F(LtiPlayerScreenTest, TheLaunchSignsInWithOnlyItsTokenThenLoadsTheVideo) {
  LtiPlayerScreen& page = open(std::string(kBrunoToken));
  ASSERT_TRUE(settled(page)) << logs.joined();
  ASSERT_EQ(page.view(), LtiPlayerScreen::View::Player) << page.errorText().value_or("");
  // Comparing the whole list proves the order as well as the number: one sign-in, then one video
  // request.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/auth/me", "/videos/v1"}));
  // The list above has shown that `/auth/me` was requested, so this loop cannot pass for want of a
  // match. `nullopt` means that the header is absent, not that it is empty.
  for (const auto& r : backend.requests()) {
    if (r.path != "/auth/me") continue;
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kBrunoToken);
    EXPECT_EQ(r.header("x-api-key"), std::nullopt);
    EXPECT_EQ(r.header("Content-Type"), std::nullopt);
  }
  ASSERT_TRUE(sl().get<services::AuthService>()->currentUser());
  EXPECT_EQ(page.video()->id(), "v1");
  ASSERT_NE(page.playerItem(), nullptr);
  EXPECT_EQ(page.playerItem()->video().id(), "v1");
  // A signed-in learner gets a new conversation and the history.
  ASSERT_TRUE(test::pumpUntil([&] { return holder().sessions().size() == 2; }));

  LtiChatPanel& chat = *page.chatPanel();
  // The panel rebuilds its content some time after the holder changes. Reading it with a rebuild
  // pending would check the previous content.
  ASSERT_TRUE(test::pumpUntil([&] { return !chat.content().rebuildPending(); }));
  EXPECT_EQ(chat.body(), LtiChatPanel::Body::Welcome);
  EXPECT_TRUE(showsText(chat, "Dúvidas sobre o vídeo?"));

  // The question goes without the video; the panel says the tutor is reading
  // while the answer is awaited.
  backend.on("POST", "/api/ai/ask", Reply::never());
  // The outer spaces are there on purpose: the body checked below must come without them.
  chat.input().get_buffer()->set_text(" O que é NR-35? ");
  chat.sendButton().clicked();
  // The reply is held only once the question reached the backend.
  auto asked = [&] {
    // Collected anew at each call, so the wait below notices a question that arrives while the
    // main loop runs.
    std::vector<std::string> bodies;
    for (const auto& r : backend.requests()) {
      if (r.path == "/api/ai/ask") bodies.push_back(r.body);
    }
    return bodies;
  };
  ASSERT_TRUE(
      test::pumpUntil([&] { return asked().size() == 1 && chat.typingRow() && !chat.content().rebuildPending(); }));
  // The whole body is compared, which also proves that the text was trimmed and that no session id
  // went with it.
  EXPECT_EQ(asked()[0], R"({"message":"O que é NR-35?"})");
  EXPECT_EQ(chat.body(), LtiChatPanel::Body::Messages);
  EXPECT_TRUE(showsText(*chat.typingRow(), "Assistente analisando transcrição..."));
  // While an answer is awaited no second question can be sent, and the input is already empty for
  // the next one.
  EXPECT_FALSE(chat.sendButton().get_sensitive());
  EXPECT_EQ(chat.input().get_buffer()->get_text(), "");
  // Releases the held question. The answer cites a passage at 75 seconds, so a panel that drew
  // cited passages would have one to draw; without it the check for no chips would prove nothing.
  backend.answerHeld(Reply::json(
      200, Json{{"sessionId", "S1"},
                {"message",
                 {{"sender", "ai"},
                  {"text", "Use o cinto."},
                  {"sources", {{{"videoId", "v1"}, {"videoTitle", "NR-35"}, {"timestampInVideo", 75}}}}}}}));
  // The two messages are the question and its answer. The typing row must be gone as well, or the
  // panel would still be showing the waiting state.
  ASSERT_TRUE(test::pumpUntil(
      [&] { return holder().messages().size() == 2 && !chat.content().rebuildPending() && !chat.typingRow(); }));
  ASSERT_EQ(chat.bubbles().size(), 2u);
  // Text only: no cited passage beside the LMS player.
  EXPECT_TRUE(chat.bubbles()[1]->chips().empty());
  EXPECT_TRUE(chat.sendButton().get_sensitive());

  // A failed question shows its text below the messages.
  backend.on("POST", "/api/ai/ask", Reply::json(400, Json{{"error", "quota"}}));
  chat.input().get_buffer()->set_text("Oi");
  chat.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return chat.errorLabel() && !chat.content().rebuildPending(); }));
  // The reply's `error` value, "quota", stands at the end of the text, behind the fixed wording.
  EXPECT_EQ(chat.errorLabel()->get_text(), "Erro ao obter resposta da IA: Exception: quota");
}

// Each row gives a token, a video reply, the exact requests expected and the start of the error
// text. A refused token ends the load before the video is requested, while a missing or empty
// token skips the sign-in and still reaches the player.
TEST_F(LtiPlayerScreenTest, EachFailureShowsItsTextAndRetryStartsAtTheSignIn) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    Reply video;
    std::vector<std::string> paths;
    std::string error;  // empty: the player
  };
  // Only the beginning of this message is fixed; details of the failure follow it. The badly typed
  // record leads here: it arrives with status 200, but its `public_id` is the number 5.
  const std::string unexpected = "Erro inesperado ao carregar o player LTI: ";
  const std::vector<Case> cases = {
      {"refused token",
       std::string("expired-token"),
       Reply::json(200, ltiVideo("v1")),
       {"/auth/me"},
       "Falha na autenticação LTI SSO. O token é inválido ou expirou."},
      {"missing video",
       std::string(kBrunoToken),
       Reply::json(404, Json{{"error", "x"}}),
       {"/auth/me", "/videos/v1"},
       "O vídeo solicitado não foi encontrado ou você não tem acesso."},
      {"badly typed record",
       std::string(kBrunoToken),
       Reply::json(200, Json{{"public_id", 5}}),
       {"/auth/me", "/videos/v1"},
       unexpected},
      {"empty token", std::string(), Reply::json(200, ltiVideo("v1")), {"/videos/v1"}, ""},
      {"SCORM launch", std::nullopt, Reply::json(200, ltiVideo("v1")), {"/videos/v1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two earlier rows leave a learner signed in, and the last two rows need nobody signed in.
    // Logging out before the reset also keeps whatever it sends out of this row's request log.
    test::await(sl().get<services::AuthService>()->logout());
    backend.reset();
    test::installSampleData(backend);
    test::installAiTutorSampleData(backend);
    backend.on("GET", "/videos/v1", c.video);
    LtiPlayerScreen& page = open(c.token);
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(paths(), c.paths);
    if (c.error.empty()) {
      EXPECT_EQ(page.view(), LtiPlayerScreen::View::Player);
      // Nobody signed in: no history, no new conversation.
      backend.roundTrip();
      // An absence is checked only after a round trip to the backend, so that a chat request
      // already on its way has had time to show up.
      for (const auto& r : backend.requests()) EXPECT_NE(r.path.rfind("/api/ai", 0), 0u) << r.path;
    } else {
      ASSERT_EQ(page.view(), LtiPlayerScreen::View::Error);
      // Only as many characters as the expected text has are compared, because the unexpected
      // failure adds its details behind the prefix.
      EXPECT_EQ(page.errorLabel().get_text().substr(0, c.error.size()), c.error);
      // For the unexpected failure the prefix alone is not enough: some detail must follow it.
      EXPECT_EQ(page.errorLabel().get_text() == unexpected, false);
    }
    // The page is taken away before the next row pushes its own, and the pending work of its
    // removal runs first.
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(LtiPlayerScreenTest, RetryAfterARefusedTokenSignsInBeforeTheVideo) {
  backend.onSequence("GET", "/auth/me", {Reply::json(401, Json{{"error", "expired"}})});
  LtiPlayerScreen& page = open(std::string("expired-token"));
  ASSERT_TRUE(settled(page));
  ASSERT_EQ(page.view(), LtiPlayerScreen::View::Error);
  // Empties the request log, so `paths()` below lists the retry's requests and not those of the
  // first attempt.
  backend.reset();
  test::installSampleData(backend);
  backend.on("GET", "/auth/me", Reply::json(401, Json{{"error", "expired"}}));
  // The video would load if it were requested. That `paths()` holds `/auth/me` alone therefore
  // shows that the retry starts at the sign-in and stops when it is refused again.
  backend.on("GET", "/videos/v1", Reply::json(200, ltiVideo("v1")));
  page.retryButton().clicked();
  // The click must change the view at once, before the main loop runs. If the old error were still
  // up, `settled()` would return immediately and the checks after it would look at the first
  // attempt.
  EXPECT_EQ(page.view(), LtiPlayerScreen::View::Loading);
  ASSERT_TRUE(settled(page));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/auth/me"}));
  EXPECT_EQ(page.view(), LtiPlayerScreen::View::Error);
}

TEST_F(LtiPlayerScreenTest, WidthChoosesTheLayoutAndAResizeKeepsTheOnePlayer) {
  // 900 is the widest window that still gets the tabs; at 901 below, the page is wide.
  window.resize(900, 600);
  LtiPlayerScreen& page = open(std::string(kBrunoToken));
  ASSERT_TRUE(settled(page));
  ASSERT_EQ(page.view(), LtiPlayerScreen::View::Player);
  // A resize takes effect only when the main loop has run, so the test waits for the allocated
  // width and then for the work that follows from it.
  ASSERT_TRUE(test::pumpUntil([&] { return page.get_allocated_width() == 900; }));
  test::pumpPending();
  EXPECT_FALSE(page.wide());
  EXPECT_TRUE(page.tabs().is_visible());
  ASSERT_TRUE(test::pumpUntil([&] { return page.playerItem()->isInitialized(); }));
  ASSERT_EQ(players->created().size(), 1u);

  // The learner's bubble takes 75 % of a narrow window.
  page.tabs().set_current_page(1);
  // 400 letters without a space would need far more than the permitted width on one line, so the
  // limit decides how wide the bubble gets.
  page.chatPanel()->input().get_buffer()->set_text(std::string(400, 'a'));
  page.chatPanel()->sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return holder().messages().size() == 2 && !holder().isTyping(); }));
  // A widget that has not been laid out reports a width of 1, which would satisfy the upper bound
  // below without proving anything. The lower bound of 100 rules that out.
  ASSERT_TRUE(test::pumpUntil([&] {
    return !page.chatPanel()->content().rebuildPending() && !page.chatPanel()->bubbles().empty() &&
           page.chatPanel()->bubbles()[0]->get_allocated_width() > 100;
  }));
  // 900 * 0.75 is 675; the extra pixel allows for rounding.
  EXPECT_LE(page.chatPanel()->bubbles()[0]->get_allocated_width(), 900 * 0.75 + 1);

  window.resize(901, 600);
  ASSERT_TRUE(test::pumpUntil([&] { return page.wide(); }));
  EXPECT_FALSE(page.tabs().is_visible());
  ASSERT_TRUE(test::pumpUntil([&] {
    return !page.chatPanel()->content().rebuildPending() && !page.chatPanel()->bubbles().empty() &&
           page.chatPanel()->bubbles()[0]->get_allocated_width() > 10;
  }));
  test::pumpPending();
  // In the wide layout the bubble is held to 30 % of the window: 901 * 0.3 is 270.3, with one
  // pixel for rounding.
  EXPECT_LE(page.chatPanel()->bubbles()[0]->get_allocated_width(), 901 * 0.3 + 1);

  window.resize(700, 600);
  ASSERT_TRUE(test::pumpUntil([&] { return !page.wide(); }));
  test::pumpPending();
  // After going from narrow to wide and back there is still one player, and it is still
  // initialized: the layouts share it instead of each creating its own.
  EXPECT_EQ(players->created().size(), 1u);
  EXPECT_TRUE(page.playerItem()->isInitialized());
}

TEST_F(LtiPlayerScreenTest, CompletionAndAPassedQuizAreAcknowledgedTruthfully) {
  LtiPlayerScreen& page = open(std::string(kBrunoToken));
  ASSERT_TRUE(settled(page));
  ASSERT_EQ(page.view(), LtiPlayerScreen::View::Player);
  // Watched to the end through the page's own player: the platform confirms
  // the record, and only then does the page say so.
  backend.on("POST", "/history", Reply::json(201, Json{{"ok", true}}));
  ASSERT_TRUE(test::pumpUntil([&] { return page.playerItem() && page.playerItem()->isInitialized(); }));
  // The page knows its player by the general interface. The cast reaches the `emit` methods, with
  // which the test plays the part of the media backend.
  auto* fake = dynamic_cast<media::FakeMediaPlayer*>(page.playerItem()->player().get());
  ASSERT_NE(fake, nullptr);
  fake->emitDuration(100s);
  fake->emitPlaying(true);
  // Clock and position advance together, one second at a time, so the time watched agrees with the
  // position reached. The last position is 98 of 100 seconds, and the completion must have been
  // posted by then.
  for (auto at = 1s; at <= 98s; at += 1s) {
    clock.advance(1s);
    fake->emitPosition(at);
  }
  ASSERT_TRUE(test::pumpUntil([&] { return historyPosts().size() == 1; })) << logs.joined();
  ASSERT_TRUE(test::pumpUntil([&] {
    return snackShows(
        "Treinamento concluído e registrado na plataforma. Este aplicativo não envia o progresso ao LMS.");
  }));
  // With the first bar gone, the text found next can only come from the score message.
  messenger().clearSnackBars();
  page.postMessageToLms("QUORLEN_SCORE", 100);
  ASSERT_TRUE(test::pumpUntil([&] {
    return snackShows("Nota de Quiz (100/100) registrada na plataforma. Este aplicativo não envia a nota ao LMS.");
  }));
  // Nothing leaves the program.
  backend.roundTrip();
  // The message names begin with this prefix, so one search of the bodies covers them all.
  for (const auto& r : backend.requests()) EXPECT_EQ(r.body.find("QUORLEN_"), std::string::npos) << r.path;
}

// A launch through the root view, as a start address would give it.
class LmsLaunchTest : public RootViewTest {
 protected:
  LmsLaunchTest() {
    playerFactory = std::make_shared<media::FakeMediaPlayerFactory>();
    resetLocator();
    test::installAiTutorSampleData(backend);
    // Telemetry is sent to the test backend too, so its requests are among those searched for the
    // token.
    TelemetryService::instance().initialize(backend.baseUrl());
  }

  // No log line, and nothing sent but as the bearer token, carries `token`.
  void expectTokenNowhere(const std::string& token) {
    for (const std::string& line : logs.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    for (const auto& r : backend.requests()) {
      // The separators keep the parts apart, so the end of one and the start of the next are never
      // read together as the token.
      std::string all = r.path + "?" + r.query + "\n" + r.body;
      for (const auto& [name, value] : r.headers) {
        if (name != "Authorization") all += "\n" + name + ": " + value;
      }
      EXPECT_EQ(all.find(token), std::string::npos) << r.path;
    }
  }
  std::size_t meRequests() const {
    std::size_t count = 0;
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
    for (const auto& r : backend.requests()) count += r.path == "/auth/me";
    return count;
  }
  // Starts the application with the launch parameters and waits for the page to finish loading. It
  // returns null when the home screen is another page, so callers check the pointer first.
  // `EXPECT` is used because the fatal `ASSERT` macros need a function that returns void.
  LtiPlayerScreen* launch(const std::string& token) {
    start({{"videoId", "v1"}, {"ltiToken", token}});
    EXPECT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    auto* page = dynamic_cast<LtiPlayerScreen*>(homeScreen());
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_TRUE(test::pumpUntil([&] { return page->view() != LtiPlayerScreen::View::Loading; }));
    }
    return page;
  }
};

TEST_F(LmsLaunchTest, TheTokenLeavesNoTraceWhenTheLaunchFails) {
  struct Case {
    const char* name;
    std::string token;
    Reply video;
  };
  // The two launches fail at different points: the first at the sign-in, the second after it,
  // where `titulo` is a number and the record cannot be decoded.
  const std::vector<Case> cases = {
      {"refused sign-in", "lms-launch-secret-7Q2", Reply::json(200, ltiVideo("v1"))},
      // The demo accepts a learner's token as a launch token.
      {"undecodable video", kBrunoToken, Reply::json(200, Json{{"public_id", "v1"}, {"titulo", 12}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetLocator();
    backend.on("GET", "/videos/v1", c.video);
    LtiPlayerScreen* page = launch(c.token);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view(), LtiPlayerScreen::View::Error);
    // Error texts can carry details of the failure, so the label is searched for the token as
    // well.
    EXPECT_EQ(std::string(page->errorLabel().get_text()).find(c.token), std::string::npos);
    // Once the first page is drawn, the root holds the launch without it.
    ASSERT_TRUE(test::pumpUntil([&] { return app->startQuery().at("ltiToken").empty(); }));
    // Only the token's value is emptied. The rest of the launch stays, so the root still knows
    // which video it was for.
    EXPECT_EQ(app->startQuery().at("videoId"), "v1");
    backend.roundTrip();
    test::pumpPending();
    expectTokenNowhere(c.token);
    stop();
  }
}

TEST_F(LmsLaunchTest, ALanguageSwitchAfterTheSignInKeepsThePage) {
  backend.on("GET", "/videos/v1", Reply::json(200, ltiVideo("v1")));
  LtiPlayerScreen* page = launch(kBrunoToken);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->view(), LtiPlayerScreen::View::Player) << page->errorText().value_or("");
  ASSERT_TRUE(test::pumpUntil([&] { return app->startQuery().at("ltiToken").empty(); }));
  // The sign-in brought the tenant's configuration: the page stayed.
  ASSERT_TRUE(test::pumpUntil([&] { return app->title() == "Acme Academy"; }));
  // The pointers are compared, so a new page with the same content would fail here.
  EXPECT_EQ(homeScreen(), page);

  test::await(ui::StateScope::read<LanguageProvider>(*app).setLanguage("en"));
  ASSERT_TRUE(test::pumpUntil([&] { return app->locale() == Locale("en"); }));
  test::pumpPending();
  EXPECT_EQ(homeScreen(), page);
  EXPECT_EQ(page->view(), LtiPlayerScreen::View::Player);
  backend.roundTrip();
  // The count covers the whole run, from the launch to after the language switch: neither the new
  // configuration nor the new language set off a second sign-in.
  EXPECT_EQ(meRequests(), 1u);
}

}  // namespace
}  // namespace quorlen::app
