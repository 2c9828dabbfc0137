/*
 * Drives the tutor chat page through a real navigator and window while a scripted backend supplies
 * the replies, then compares widgets, recorded requests and conversation state. Tests sign in,
 * open the page, act through its buttons or text field, and pump the main loop until the
 * conversation holder reaches the expected state. Only then do they wait for pending rebuilds and
 * read bubbles, rows or labels, because a state change reaches the widgets later than the holder.
 * Page, test and backend script share one holder and one request log, so request counts are taken
 * before an action and compared afterwards.
 */
#include "app/learning/ai_chat_screen.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/feed/video_feed_screen.h"
#include "app/learning/ai_chat_bubble.h"
#include "app/learning/ai_chat_provider.h"
#include "platform/ui/messenger/messenger.h"
#include "tests/backend/sample_data_ai_tutor.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// Used both to script replies and to filter the request log, so the two cannot drift apart.
constexpr const char* kAsk = "/api/ai/ask";

// The tutor's answer to the first question, citing one video.
Reply tutorAnswer() {
  // The extra braces around the source make nlohmann build an array with one object, hence one
  // chip under the bubble. Its 75 seconds come out as "01:15".
  return Reply::json(
      200, Json{{"sessionId", "S1"},
                {"message",
                 {{"sender", "ai"},
                  {"text", "Use os EPIs."},
                  {"sources", {{{"videoId", "demo-acme-1"}, {"videoTitle", "Manual"}, {"timestampInVideo", 75}}}}}}});
}

// Walks the tree depth first and appends to the caller's vector, so texts come out in container
// order and repeated texts stay repeated.
void collectLabels(Gtk::Widget& widget, std::vector<std::string>& out) {
  // Returning here prunes the whole subtree of a hidden widget. get_visible() reads only the
  // widget's own flag, so a hidden ancestor of the starting widget goes unnoticed.
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectLabels(*child, out);
  }
}

std::vector<std::string> labelsIn(Gtk::Widget& widget) {
  std::vector<std::string> out;
  collectLabels(widget, out);
  return out;
}

// What a reader or a screen reader meets: label texts, tooltips and
// accessible names of the shown widgets.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  // The same pruning as in collectLabels(): tooltips and names below a hidden widget do not count
  // either.
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (std::string tip = widget.get_tooltip_text(); !tip.empty()) out.push_back(tip);
  // A label's accessible name usually equals its text, so one label can add the same string twice.
  // That does no harm, as hasText() only asks whether a string is present.
  if (std::string name = widget.get_accessible()->get_name(); !name.empty()) out.push_back(name);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectTexts(*child, out);
  }
}

// Matches whole strings, not parts. Because it also covers tooltips and accessible names, it is
// the stronger check for showing that a text of another language is gone.
bool hasText(Gtk::Widget& widget, const std::string& text) {
  std::vector<std::string> texts;
  collectTexts(widget, texts);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Looks at label texts only and needs the full text: "Fontes" would not match "Fontes citadas:".
// Use hasText() for icon buttons, whose wording may sit in a tooltip.
bool showsText(Gtk::Widget& widget, const std::string& text) {
  for (const std::string& shown : labelsIn(widget)) {
    if (shown == text) return true;
  }
  return false;
}

// The chat page over the player-page fixture (fake players for the feed it
// opens), with the real tutor holder and the demo tutor of the backend.
class AiChatScreenTest : public PlayerItemTest {
 protected:
  AiChatScreenTest() {
    test::installAiTutorSampleData(backend);
    // The lambda captures nothing and asks sl() when it is called, so the scope hands on whatever
    // holder the locator has at that moment.
    scope->registerFactory<AiChatProvider>([] { return sl().get<AiChatProvider>(); });
  }

  // Repeated calls have to reach the same object: tests load a session through one call and read
  // its messages through the next.
  AiChatProvider& holder() { return scope->get<AiChatProvider>(); }

  // Pushes the page and waits until its first frame started a conversation
  // and the history arrived.
  AiChatScreen& open() {
    // Taken before the push, since the log may already hold session reads. The second pass of the
    // time zone test, for instance, would satisfy a plain "more than zero" at once.
    const std::size_t reads = sessionReads();
    auto page = std::make_unique<AiChatScreen>();
    // The reference is taken before the page moves into the navigator, which owns it from then on.
    // It must not be used once the page is popped.
    AiChatScreen& shown = *page;
    ui::RouteSettings settings;
    settings.name = "AiChatScreen";
    shell->navigator().push(std::move(page), std::move(settings));
    // A request can be logged before its answer is handled, so the count alone is not enough;
    // isLoading() covers the rest of the way.
    EXPECT_TRUE(test::pumpUntil([&] { return sessionReads() > reads && !holder().isLoading(); }));
    settle(shown);
    return shown;
  }
  // Waits for both rebuild queues, the conversation's and the history's, then runs what is left in
  // the main loop. It does not wait for replies, so callers first wait for the holder and then
  // settle.
  static void settle(AiChatScreen& page) {
    EXPECT_TRUE(test::pumpUntil([&] { return !page.content().rebuildPending() && !page.history().rebuildPending(); }));
    test::pumpPending();
  }
  // Compares the full path, so reading one conversation, such as "/api/ai/sessions/long", does not
  // count. Each match adds the bool as 1.
  std::size_t sessionReads() const {
    std::size_t count = 0;
    for (const auto& r : backend.requests()) count += r.path == "/api/ai/sessions";
    return count;
  }
  // Keeps the order of the log. Callers wait for the expected size before they index into the
  // result.
  std::vector<std::string> askBodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : backend.requests()) {
      if (r.path == kAsk) bodies.push_back(r.body);
    }
    return bodies;
  }
  ui::Messenger& messenger() { return *ui::Messenger::of(shell->navigator()); }
};

TEST_F(AiChatScreenTest, ASuggestionAsksExactlyItsTextAndTheTypingRowHoldsTheSendButton) {
  signIn(kB2bUser);
  // A conversation left from before: opening starts a new one.
  test::await(holder().loadSession("ai-session-bruno-1"));
  // Makes sure there is something to clear; otherwise the empty list after open() would prove
  // nothing.
  ASSERT_EQ(holder().messages().size(), 2u);
  AiChatScreen& page = open();
  EXPECT_TRUE(holder().messages().empty());
  EXPECT_EQ(holder().currentSessionId(), std::nullopt);
  // Starting a new conversation drops the messages and the session id but leaves the list of past
  // conversations alone.
  EXPECT_EQ(holder().sessions().size(), 2u);
  ASSERT_EQ(page.body(), AiChatScreen::Body::Welcome);
  ASSERT_EQ(page.suggestionButtons().size(), 3u);
  EXPECT_TRUE(showsText(page, "Tire suas dúvidas corporativas"));

  // The reply is held back so that the typing state lasts long enough to be examined; answerHeld()
  // releases it below.
  backend.on("POST", kAsk, Reply::never());
  page.suggestionButtons()[2]->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return askBodies().size() == 1; }));
  // Comparing the whole body also shows that the first question carries no session id, although an
  // earlier conversation had been loaded.
  EXPECT_EQ(askBodies()[0], R"({"message":"Quais são as principais normas de segurança do trabalho?"})");
  settle(page);
  EXPECT_EQ(page.body(), AiChatScreen::Body::Messages);
  // While the answer is held, only the learner's own bubble exists; the typing row is not counted
  // as one.
  ASSERT_EQ(page.bubbles().size(), 1u);
  EXPECT_EQ(page.bubbles()[0]->text().get_text(), "Quais são as principais normas de segurança do trabalho?");
  ASSERT_NE(page.typingRow(), nullptr);
  EXPECT_TRUE(showsText(*page.typingRow(), "Assistente está digitando..."));
  EXPECT_FALSE(page.sendButton().get_sensitive());
  EXPECT_EQ(page.inputText(), "");

  backend.answerHeld(tutorAnswer());
  ASSERT_TRUE(test::pumpUntil([&] { return !holder().isTyping(); }));
  settle(page);
  EXPECT_EQ(page.typingRow(), nullptr);
  EXPECT_TRUE(page.sendButton().get_sensitive());
  ASSERT_EQ(page.bubbles().size(), 2u);
  ASSERT_EQ(page.bubbles()[1]->chips().size(), 1u);
  // 75 seconds are 1 minute and 15 seconds.
  EXPECT_EQ(page.bubbles()[1]->chips()[0]->get_accessible()->get_name(), "Manual (01:15)");
  EXPECT_TRUE(showsText(*page.bubbles()[1], "Fontes citadas:"));
  // The learner's bubble on the right, the tutor's on the left.
  EXPECT_EQ(page.bubbles()[0]->get_halign(), Gtk::ALIGN_END);
  EXPECT_EQ(page.bubbles()[1]->get_halign(), Gtk::ALIGN_START);
}

// Every answer, summary refresh and stored conversation builds the list
// anew: the newest message stays in view, and a place the learner scrolled
// to stays through a refresh.
TEST_F(AiChatScreenTest, TheNewestMessageStaysInViewThroughRebuilds) {
  signIn(kB2bUser);
  AiChatScreen& page = open();
  auto message = [](const char* sender, const std::string& text) {
    return Json{{"sender", sender}, {"text", text}, {"timestamp", "2025-03-01T10:00:00Z"}, {"sources", Json::array()}};
  };
  Json messages = Json::array();
  // Even numbers come from the learner and odd ones from the tutor. Thirty messages make the list
  // far taller than its view, which the scroll checks need.
  for (int i = 0; i < 30; ++i) messages.push_back(message(i % 2 ? "ai" : "user", "Mensagem " + std::to_string(i)));
  backend.on("GET", "/api/ai/sessions/long", Reply::json(200, Json{{"messages", messages}}));
  backend.on("POST", kAsk, Reply::json(200, Json{{"sessionId", "long"}, {"message", message("ai", "Resposta")}}));
  // The largest value the scrollbar can take: with an upper bound of 1000 and a page of 600, the
  // end is at 400.
  auto end = [&](Gtk::ScrolledWindow& list) {
    auto adjustment = list.get_vadjustment();
    return adjustment->get_upper() - adjustment->get_page_size();
  };
  // Fetches the list anew on every poll, because a rebuild replaces the widget and there may be
  // none for a while. Requiring an end beyond 300 rules out a list that is not laid out yet, where
  // position 0 would pass for the end.
  auto shownAt = [&](std::size_t bubbles, const std::function<bool(Gtk::ScrolledWindow&)>& where) {
    return test::pumpUntil([&] {
      Gtk::ScrolledWindow* list = page.messageList();
      return list && !page.content().rebuildPending() && page.bubbles().size() == bubbles && end(*list) > 300 &&
             where(*list);
    });
  };
  // The half pixel allows for fractional adjustment values.
  auto atEnd = [&](Gtk::ScrolledWindow& list) { return list.get_vadjustment()->get_value() >= end(list) - 0.5; };

  // A stored conversation opens on its newest message.
  test::await(holder().loadSession("long"));
  ASSERT_TRUE(shownAt(30, atEnd)) << logs.joined();

  // An answer, then the summaries it refreshes.
  const std::size_t reads = sessionReads();
  page.input().get_buffer()->set_text("Qual a política de reembolso?");
  page.sendMessage();
  // The answer triggers a read of the summaries, which causes a rebuild of its own. Waiting for
  // both lets the next check see the final list: 30 stored messages plus question and answer make
  // 32.
  ASSERT_TRUE(test::pumpUntil([&] { return sessionReads() > reads && !holder().isLoading() && !holder().isTyping(); }));
  settle(page);
  ASSERT_TRUE(shownAt(32, atEnd));

  // Scrolled up by the learner: a refresh keeps that place.
  Gtk::ScrolledWindow* before = page.messageList();
  // 150 lies well inside the range, since shownAt() has just required an end beyond 300, so it can
  // be confused with neither the top nor the end.
  before->get_vadjustment()->set_value(150);
  test::await(holder().fetchSessions());
  settle(page);
  // A different address proves that the list was rebuilt; the old widget would hold 150 without
  // any effort. After the refresh the old pointer is only compared, never dereferenced.
  ASSERT_TRUE(shownAt(
      32, [&](Gtk::ScrolledWindow& list) { return &list != before && list.get_vadjustment()->get_value() == 150; }))
      << (page.messageList() ? page.messageList()->get_vadjustment()->get_value() : -1.0) << " end "
      << (page.messageList() ? end(*page.messageList()) : -1.0) << " same " << (page.messageList() == before);

  // Reopened from the history: the newest message again.
  test::await(holder().loadSession("long"));
  // The stored conversation still has 30 messages, so the drop from 32 shows that this is the
  // reloaded list and not the previous one.
  ASSERT_TRUE(shownAt(30, atEnd));
}

TEST_F(AiChatScreenTest, BlanksSendNothingAndKeepTheField) {
  signIn(kB2bUser);
  AiChatScreen& page = open();
  // Counted after open(), so that the page's own reads are not mistaken for a question.
  const std::size_t before = backend.requestCount();
  for (const char* blank : {"", "   ", "\n\n  \t"}) {
    page.input().get_buffer()->set_text(blank);
    page.sendButton().clicked();
    EXPECT_EQ(page.inputText(), blank);
  }
  // Comes before the comparison so that a request sent by one of the clicks has had its chance to
  // reach the log.
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);
  EXPECT_TRUE(holder().messages().empty());

  // Text around blanks is sent trimmed, several lines as typed.
  page.input().get_buffer()->set_text("  Linha 1\nLinha 2  ");
  page.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return askBodies().size() == 1; }));
  // In the raw string, \n is the two-character JSON escape, so the inner line break survives while
  // the outer blanks are gone.
  EXPECT_EQ(askBodies()[0], R"({"message":"Linha 1\nLinha 2"})");
}

TEST_F(AiChatScreenTest, ChipLabelsPadMinutesAndSeconds) {
  struct Case {
    const char* title;
    std::int64_t second;
    const char* label;
  };
  const Case cases[] = {
      {"Manual", 75, "Manual (01:15)"},
      {"Manual", 6000, "Manual (100:00)"},
      {"", 0, " (00:00)"},
      {"NR-35", 59, "NR-35 (00:59)"},
  };
  // Minutes and seconds are padded to two digits and there is no hours part: 6000 seconds give 100
  // minutes, which simply grows to three digits. An empty title still leaves the separating space.
  for (const Case& c : cases) {
    EXPECT_EQ(AiChatBubble::chipLabel(AiSource({.videoId = "v", .videoTitle = c.title, .timestampInVideo = c.second})),
              c.label);
  }
}

TEST_F(AiChatScreenTest, AChipOpensTheFeedAtItsSecondAndBackKeepsTheConversation) {
  signIn(kB2bUser);
  AiChatScreen& page = open();
  page.input().get_buffer()->set_text("Quais as normas de segurança?");
  page.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return holder().messages().size() == 2 && !holder().isTyping(); }));
  settle(page);
  ASSERT_EQ(page.bubbles().size(), 2u);
  ASSERT_EQ(page.bubbles()[1]->chips().size(), 2u);
  // Plain auto makes a copy, so the later comparison is against the conversation as it was before
  // the feed opened.
  const auto conversation = holder().messages();
  const auto id = holder().currentSessionId();

  ui::Navigator& navigator = shell->navigator();
  // Depths are compared relative to this one, so the test does not depend on how many pages the
  // fixture has already pushed.
  const std::size_t depth = navigator.depth();
  page.bubbles()[1]->chips()[0]->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == depth + 1; }));
  // The cast gives null if any other kind of page came up.
  auto* feed = dynamic_cast<VideoFeedScreen*>(&navigator.top()->page());
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->params().initialFeedType, "Descobrir");
  EXPECT_EQ(feed->params().targetVideoId, "demo-acme-1");
  EXPECT_EQ(feed->params().startAtSeconds, 75);
  EXPECT_EQ(feed->config().appName(), "Acme Academy");

  navigator.pop();
  ASSERT_TRUE(test::pumpUntil([&] { return navigator.depth() == depth; }));
  // Lets late replies and queued handlers run first, so that anything that would reset the
  // conversation on return has happened before the comparison.
  backend.roundTrip();
  test::pumpPending();
  settle(page);
  EXPECT_EQ(holder().messages(), conversation);
  EXPECT_EQ(holder().currentSessionId(), id);
  EXPECT_EQ(page.bubbles().size(), 2u);
}

TEST_F(AiChatScreenTest, BubblesStayWithinEightyPercentOfTheWindow) {
  signIn(kB2bUser);
  AiChatScreen& page = open();
  std::string longText;
  // 60 times 8 characters make 480, long enough for both bubbles to run into their width limit.
  for (int i = 0; i < 60; ++i) longText += "palavra ";
  backend.on("POST", kAsk,
             Reply::json(200, Json{{"sessionId", "S"}, {"message", {{"sender", "ai"}, {"text", longText}}}}));
  page.input().get_buffer()->set_text(longText);
  page.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return holder().messages().size() == 2 && !holder().isTyping(); }));
  settle(page);
  ASSERT_EQ(page.bubbles().size(), 2u);
  // Widgets have no useful width until the window has laid them out, so measuring straight after
  // the rebuild would compare placeholder sizes.
  ASSERT_TRUE(test::pumpUntil([&] {
    return page.bubbles()[0]->get_allocated_width() > 100 && page.bubbles()[1]->get_allocated_width() > 100;
  }));
  // The local name hides the fixture's window, hence the explicit this.
  const int window = this->window.get_allocated_width();
  for (AiChatBubble* bubble : page.bubbles()) {
    // For a window 1000 pixels wide, a bubble may take at most 801, the extra pixel being for
    // rounding, and has to take at least 600. The lower bound catches long text squeezed into a
    // narrow column.
    EXPECT_LE(bubble->get_allocated_width(), window * 0.8 + 1);
    EXPECT_GE(bubble->get_allocated_width(), window * 0.6);
  }
}

TEST_F(AiChatScreenTest, HistoryShowsTheDatesAsWrittenAndOpensAConversation) {
  // Far from UTC on either side: the date is shown as received.
  for (const char* zone : {"America/Sao_Paulo", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // The C library keeps the zone it has read, so a changed TZ needs tzset() to take effect
    // reliably.
    tzset();
    signIn(kB2bUser);
    AiChatScreen& page = open();
    page.historyButton().clicked();
    settle(page);
    ASSERT_TRUE(page.historyOpen());
    ASSERT_EQ(page.historyRows().size(), 2u);
    // Converting from UTC to local time would show 11:07 in São Paulo and 23:07 in Tokyo.
    EXPECT_TRUE(showsText(*page.historyRows()[1], "05/03 14:07"));
    EXPECT_TRUE(showsText(*page.historyRows()[1], "Qual a política de reembolso para viagens corporativas?"));

    page.historyRows()[1]->clicked();
    // Checked without pumping: the click itself closes the history, before the conversation has
    // arrived.
    EXPECT_FALSE(page.historyOpen());
    ASSERT_TRUE(test::pumpUntil([&] { return holder().messages().size() == 2 && !holder().isLoading(); }));
    settle(page);
    EXPECT_EQ(page.bubbles().size(), 2u);
    EXPECT_EQ(holder().currentSessionId(), "ai-session-bruno-1");
    // The next pass signs in and opens a page of its own, so this one has to leave the navigator
    // first.
    shell->navigator().pop();
    test::pumpPending();
  }
  // Other tests in this process read the zone as well, so it must not stay set to Tokyo.
  unsetenv("TZ");
  tzset();
}

TEST_F(AiChatScreenTest, AnEmptyHistorySaysSoAndEscapeClosesIt) {
  // This account has no stored conversations in the sample data, which brings up the empty text.
  signIn("carla@acme.demo");
  AiChatScreen& page = open();
  page.historyButton().clicked();
  settle(page);
  ASSERT_TRUE(page.historyOpen());
  EXPECT_TRUE(page.historyRows().empty());
  EXPECT_TRUE(showsText(page, "Nenhuma conversa anterior."));

  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free() drops a reference on the event's window, so the event needs one of its own;
  // without it the window would lose a reference it still relies on.
  key->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  key->key.keyval = GDK_KEY_Escape;
  key->key.send_event = TRUE;
  // GTK 3 expects key events to carry a device, and an event built by hand has none.
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  // Dispatches synchronously, so the history can be checked right after without pumping.
  gtk_main_do_event(key);
  gdk_event_free(key);
  EXPECT_FALSE(page.historyOpen());
}

TEST_F(AiChatScreenTest, ANewConversationShowsTheWelcomeAndItsSnackBar) {
  signIn(kB2bUser);
  AiChatScreen& page = open();
  page.input().get_buffer()->set_text("Oi");
  page.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return holder().messages().size() == 2 && !holder().isTyping(); }));
  settle(page);
  ASSERT_EQ(page.body(), AiChatScreen::Body::Messages);

  page.newChatButton().clicked();
  settle(page);
  EXPECT_EQ(page.body(), AiChatScreen::Body::Welcome);
  EXPECT_EQ(holder().currentSessionId(), std::nullopt);
  ASSERT_TRUE(test::pumpUntil([&] { return messenger().currentText() == "Nova conversa iniciada"; }));

  // A failure shows in red above the field and the page stays.
  backend.on("POST", kAsk, Reply::json(400, Json{{"error", "quota"}}));
  page.input().get_buffer()->set_text("Oi");
  page.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return holder().error().has_value(); }));
  settle(page);
  ASSERT_NE(page.errorLabel(), nullptr);
  EXPECT_EQ(page.errorLabel()->get_text(), "Erro ao obter resposta da IA: Exception: quota");
  // The failed question keeps its bubble, and no answer bubble is added.
  EXPECT_EQ(page.bubbles().size(), 1u);
}

TEST_F(AiChatScreenTest, ThePageSpeaksTheChosenLanguageAndFollowsAChange) {
  // Set before the page opens, so that it is built in English from the start. The change further
  // down then tests a live page.
  LocalizationScope language{*shell, Locale("en")};
  signIn(kB2bUser);
  // Takes the place of the sample list. The empty snippet is what makes the row fall back to its
  // "untitled" wording.
  backend.on(
      "GET", "/api/ai/sessions",
      Reply::json(200, Json::array({Json{{"_id", "S0"}, {"createdAt", "2025-03-05T14:07:00Z"}, {"lastSnippet", ""}}})));
  AiChatScreen& page = open();
  page.historyButton().clicked();
  settle(page);
  ASSERT_TRUE(page.historyOpen());
  // Holding the answer keeps the typing row on screen while the texts are collected.
  backend.on("POST", kAsk, Reply::never());
  page.input().get_buffer()->set_text("Hi");
  page.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return holder().isTyping(); }));
  settle(page);
  ASSERT_NE(page.typingRow(), nullptr);

  // These must be missing in English. "Enviar" is also the Spanish wording, so it is expected
  // again after the switch below.
  const std::vector<std::string> portuguese = {"Assistente de IA",
                                               "Voltar",
                                               "Histórico de Conversas",
                                               "Nova conversa",
                                               "Conversa sem título",
                                               "Assistente está digitando...",
                                               "Tire sua dúvida corporativa...",
                                               "Enviar"};
  for (const std::string& text : portuguese) EXPECT_FALSE(hasText(page, text)) << text;
  for (const char* text : {"AI Assistant", "Conversation History", "New conversation", "Untitled conversation",
                           "Assistant is typing...", "Ask your work question...", "Send"}) {
    EXPECT_TRUE(hasText(page, text)) << text;
  }

  backend.answerHeld(tutorAnswer());
  ASSERT_TRUE(test::pumpUntil([&] { return !holder().isTyping(); }));
  settle(page);
  ASSERT_EQ(page.bubbles().size(), 2u);
  EXPECT_TRUE(showsText(*page.bubbles()[1], "Cited sources:"));
  // Server text stays as it came.
  EXPECT_EQ(page.bubbles()[1]->text().get_text(), "Use os EPIs.");

  // A change while the page is open reaches the bar, the field, the
  // conversation and the history.
  language.setLocale(Locale("es"));
  settle(page);
  for (const char* text : {"Asistente de IA", "Historial de Conversaciones", "Nueva conversación",
                           "Conversación sin título", "Haz tu pregunta corporativa...", "Enviar"}) {
    EXPECT_TRUE(hasText(page, text)) << text;
  }
  ASSERT_EQ(page.bubbles().size(), 2u);
  EXPECT_TRUE(showsText(*page.bubbles()[1], "Fuentes citadas:"));
  EXPECT_FALSE(hasText(page, "AI Assistant"));
  EXPECT_FALSE(hasText(page, "Cited sources:"));

  // With an empty list the history shows its placeholder, which gets its Spanish wording checked
  // too.
  backend.on("GET", "/api/ai/sessions", Reply::json(200, Json::array()));
  test::await(holder().fetchSessions());
  settle(page);
  EXPECT_TRUE(showsText(page, "No hay conversaciones anteriores."));
  page.closeHistory();

  page.newChatButton().clicked();
  settle(page);
  ASSERT_EQ(page.body(), AiChatScreen::Body::Welcome);
  EXPECT_TRUE(showsText(page, "Resuelve tus dudas corporativas"));
  EXPECT_TRUE(showsText(page, "Preguntas sugeridas:"));
  ASSERT_TRUE(test::pumpUntil([&] { return messenger().currentText() == "Nueva conversación iniciada"; }));

  // The earlier change hit an open conversation; this one hits the welcome view, whose texts must
  // follow as well. Both Portuguese and Spanish have to be gone.
  language.setLocale(Locale("en"));
  settle(page);
  for (const char* text : {"Tire suas dúvidas corporativas", "Perguntas sugeridas:",
                           "Eu analiso as transcrições de áudio de todos os treinamentos em vídeo da empresa para "
                           "te dar respostas imediatas e citar as fontes exatas.",
                           "Resuelve tus dudas corporativas"}) {
    EXPECT_FALSE(hasText(page, text)) << text;
  }
  EXPECT_TRUE(showsText(page, "Get answers to your work questions"));
  EXPECT_TRUE(showsText(page, "Suggested questions:"));
}

TEST_F(AiChatScreenTest, TheFeedsTutorButtonOpensTheChat) {
  signIn(kB2bUser);
  backend.on("GET", "/videos", Reply::json(200, Json::array()));
  VideoFeedScreen::Params params;
  params.config = config(false, "b2b");
  VideoFeedScreen::Environment environment;
  environment.clock = &clock;
  environment.lifecycle = &lifecycle;
  auto feed = std::make_unique<VideoFeedScreen>(std::move(params), environment);
  // Taken before the feed moves into the navigator, which owns it afterwards.
  VideoFeedScreen& screen = *feed;
  shell->navigator().push(std::move(feed));
  test::pumpPending();
  // Read after the feed is on the stack, so exactly one more page has to come from the button.
  const std::size_t depth = shell->navigator().depth();
  screen.tutorButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shell->navigator().depth() == depth + 1; }));
  EXPECT_NE(dynamic_cast<AiChatScreen*>(&shell->navigator().top()->page()), nullptr);
}

}  // namespace
}  // namespace quorlen::app
