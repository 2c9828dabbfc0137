/*
 * Runs the notifications page in a real window against a scripted backend, from the first read of
 * the list to the marks, the failures, the signed-out view and closing while replies are due. The
 * fixture fills the service locator with an in-memory store, a temporary preferences file and a
 * fake clock, so a test starts without a session and ages do not drift while it runs. Tests script
 * the replies, sign in, open the page and let it settle before they look at its rows. Marks are
 * checked twice: in the page's records, which change first, and in the widgets, which follow after
 * a rebuild.
 */
#include "app/learning/notifications_screen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "app/account/login_screen.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/dot_env.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/iso_date_time.h"
#include "app/core/services/auth_service.h"
#include "app/shell/setup_locator.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/shell/app_shell.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using test::Reply;

// The user id behind the default account of signIn(). The page puts it into "readBy" and the demo
// token ends in it, so it must match the sample data.
constexpr const char* kBruno = "b2b-user";

// The page in a shown window over a service locator filled against the test
// backend (demo accounts), in Portuguese unless a test says otherwise.
class NotificationsScreenTest : public ::testing::Test {
 protected:
  // The backend's address is known only once it is running, so it is put into the settings before
  // the locator is filled. The store, the locator and the shell share one fake clock and therefore
  // agree on the time. The empty box becomes the first route, so that a page opened by a test has
  // something beneath it and can be popped.
  NotificationsScreenTest() {
    test::installSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    dir = std::make_unique<test::TempDir>();
    LocatorOptions options;
    options.secureStore = std::make_shared<storage::MemorySecureStore>(clock);
    options.clock = &clock;
    options.preferencesFile = dir->path() / "preferences.json";
    setupLocator(std::move(options));
    scope = std::make_unique<ui::StateScope>();
    shell = std::make_unique<ui::AppShell>(clock);
    scope->attach(*shell);
    window.set_default_size(800, 720);
    window.add(*shell);
    shell->navigator().push(std::make_unique<Gtk::Box>());
    window.show_all();
    test::pumpPending();
  }
  // The order matters. Pages close while the services they use still exist, and the language scope
  // goes before the shell it was built on. The shell goes before the state scope attached to it,
  // which the members' own destruction order would reverse. Tasks still running are waited for
  // before the locator is emptied. The settings are a process-wide object and are cleared so that
  // the next test does not inherit this backend's address.
  ~NotificationsScreenTest() override {
    shell->navigator().popUntil([](const ui::Route& route) { return route.isFirst(); });
    test::pumpPending();
    window.remove();
    language.reset();
    shell.reset();
    scope.reset();
    test::pumpPending();
    test::settleFreeRunningTasks();
    sl().reset();
    DotEnv::instance().reset({});
  }

  services::AuthService& auth() { return *sl().get<services::AuthService>(); }
  ui::Navigator& navigator() { return shell->navigator(); }

  // The login yields an optional error, so an empty one means success. A failure ends this helper
  // but not the test, and prints the captured log.
  void signIn(const char* email = "bruno@acme.demo") {
    ASSERT_EQ(test::await(auth().login(email, "demo1234")), std::nullopt) << logs.joined();
  }
  // An assignment builds the new scope before the old one is destroyed. A test that changes
  // languages midway resets the member first, so that the two do not overlap.
  void speak(const char* code) { language = std::make_unique<LocalizationScope>(*shell, Locale(code)); }

  // A time `ago` before the fake clock's wall time, as the backend writes it.
  std::string createdAgo(std::chrono::seconds ago) {
    // Measured from the fake wall time, so an age of 59 minutes is still 59 minutes when the row
    // is drawn, however slow the run is.
    auto at = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wallNow() - ago);
    return IsoDateTime::format(DateTime(at.time_since_epoch()));
  }

  // Returns while the first read may still be on its way. Tests that hold back that reply need
  // this one, because openLoaded() would wait for it in vain.
  NotificationsScreen& open() {
    auto page = std::make_unique<NotificationsScreen>(auth().configNotifier().value(), clock);
    NotificationsScreen& screen = *page;
    navigator().push(std::move(page));
    test::pumpPending();
    return screen;
  }
  // Opens the page and waits until the first read has been drawn.
  NotificationsScreen& openLoaded() {
    NotificationsScreen& screen = open();
    settle(screen);
    return screen;
  }
  // Both conditions are needed: the load can be over while the rows of the former state are still
  // on screen. Row pointers taken before this call may belong to widgets that the rebuild
  // replaced.
  void settle(NotificationsScreen& screen) {
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.isLoading() && !screen.body().rebuildPending(); }))
        << logs.joined();
  }

  // Compares the path as recorded, with its escapes, so an id holding a slash is looked up as
  // "c%2F1". The result holds copies and is not affected by later requests.
  std::vector<test::RecordedRequest> requestsTo(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.method == method && r.path == path) found.push_back(r);
    }
    return found;
  }
  // Counts by prefix, which takes in the list, the single marks and "read-all" together. An
  // unchanged number thus shows that none of them was sent.
  std::size_t notificationRequests() const {
    std::size_t n = 0;
    for (auto& r : backend.requests()) n += r.path.rfind("/notifications", 0) == 0;
    return n;
  }

  std::vector<std::string> titles(NotificationsScreen& screen) {
    std::vector<std::string> texts;
    for (const auto& row : screen.rows()) texts.push_back(row.title->get_text());
    return texts;
  }

  // Declared first, the log capture is built before the other members and destroyed after them, so
  // it also covers their start and end.
  test::LogCapture logs;
  test::TestBackend backend;
  async::FakeClock clock;
  std::unique_ptr<test::TempDir> dir;
  Gtk::Window window;
  std::unique_ptr<ui::AppShell> shell;
  std::unique_ptr<ui::StateScope> scope;
  std::unique_ptr<LocalizationScope> language;
};

TEST_F(NotificationsScreenTest, ReadsTheListOnceAndDrawsEachRow) {
  speak("pt");
  signIn();
  const std::string picture = backend.baseUrl() + "/pictures/ana.png";
  // The picture's address points at the test backend, which keeps the image request inside the
  // test. The 404 does not matter, since only the kind of widget is checked.
  backend.on("GET", "/pictures/ana.png", Reply::empty(404));
  // The creation times lie at the borders between units: 59 and 60 minutes, then one minute short
  // of a day and a full day. The read flags of n2 and n3 contradict their "readBy" lists, to show
  // which one counts for an announcement. The last record has a type without a text of its own and
  // a date that cannot be read.
  backend.on("GET", "/notifications",
             Reply::json(200, Json::array({
                                  {{"_id", "n1"},
                                   {"type", "like"},
                                   {"read", false},
                                   {"sender", {{"username", "ana"}, {"profilePicture", picture}}},
                                   {"createdAt", createdAgo(59min)}},
                                  {{"_id", "n2"},
                                   {"type", "mention_all"},
                                   {"read", true},
                                   {"readBy", Json::array({"someone-else"})},
                                   {"sender", {{"username", "carla"}}},
                                   {"createdAt", createdAgo(60min)}},
                                  {{"_id", "n3"},
                                   {"type", "mention_all"},
                                   {"read", false},
                                   {"readBy", Json::array({kBruno})},
                                   {"sender", {{"username", "carla"}}},
                                   {"createdAt", createdAgo(23h + 59min)}},
                                  {{"_id", "n4"}, {"type", "deadline_reminder"}, {"createdAt", createdAgo(24h)}},
                                  {{"_id", "n5"}, {"type", "badge_unlocked"}, {"read", true}, {"createdAt", "ontem"}},
                              })));
  NotificationsScreen& screen = openLoaded();

  auto reads = requestsTo("GET", "/notifications");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].header("Authorization"), "Bearer demo-token-b2b-user");
  EXPECT_EQ(reads[0].header("x-api-key"), std::nullopt);
  EXPECT_EQ(screen.titleLabel()->get_text(), "Notificações");
  ASSERT_NE(screen.markAllButton(), nullptr);
  EXPECT_EQ(screen.markAllButton()->get_label(), "Marcar todos como lidos");

  EXPECT_EQ(titles(screen), (std::vector<std::string>{
                                "ana curtiu seu vídeo.",
                                "carla mencionou @everyone em um comentário.",
                                "carla mencionou @everyone em um comentário.",
                                "Lembrete: Você possui um treinamento pendente com prazo próximo!",
                                "Alguém interagiu com você.",
                            }));
  // Ages are cut to the largest whole unit, so 23 hours and 59 minutes give "23h", and the
  // unreadable date gives no label at all.
  const std::vector<std::optional<std::string>> ages = {"59m", "1h", "23h", "1d", std::nullopt};
  // For "mention_all" the user's id in "readBy" decides and "read" is ignored: n2 is unread
  // despite true, and n3 is read despite false. n4 has no flag and counts as unread.
  const std::vector<bool> read = {false, false, true, false, true};
  ASSERT_EQ(screen.rows().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& row = screen.rows()[i];
    EXPECT_EQ(row.age ? std::optional<std::string>(row.age->get_text()) : std::nullopt, ages[i]);
    EXPECT_EQ(screen.isRead(i), read[i]);
    EXPECT_EQ(row.dot != nullptr, !read[i]) << "the blue dot marks the unread";
    EXPECT_EQ(row.title->get_opacity() < 1.0, read[i]);
    // The button's accessible name must be the row's sentence, so that a screen reader announces
    // more than a nameless button.
    EXPECT_EQ(row.button->get_accessible()->get_name(), row.title->get_text());
  }
  // Only a sender's picture goes through the network image.
  EXPECT_NE(dynamic_cast<AppNetworkImage*>(screen.rows()[0].leading), nullptr);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(dynamic_cast<AppNetworkImage*>(screen.rows()[i].leading), nullptr);

  // Nothing reads the list again.
  clock.advance(10min);
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(requestsTo("GET", "/notifications").size(), 1u);
}

TEST_F(NotificationsScreenTest, ATapMarksAtOnceAndSendsOneRequest) {
  signIn();
  backend.on("GET", "/notifications",
             Reply::json(200, Json::array({
                                  {{"_id", "n1"}, {"type", "mention_all"}, {"read", true}},
                                  {{"_id", "c/1"}, {"type", "like"}, {"read", false}},
                                  {{"type", "comment"}, {"read", false}},
                                  {{"_id", "n4"}, {"type", "follow"}, {"read", true}},
                              })));
  // The reply is held back, so whatever changes on screen comes from the tap and not from an
  // answer.
  backend.on("PATCH", "/notifications/:id/read", Reply::never());
  NotificationsScreen& screen = openLoaded();
  ASSERT_FALSE(screen.isRead(0)) << "read: true does not count for an announcement to everyone";

  screen.rows()[0].button->clicked();
  // Read before any reply.
  EXPECT_TRUE(screen.isRead(0));
  // An announcement is marked by adding the user's id to "readBy", which is created here because
  // the record had none. The like further down is marked through its "read" flag instead.
  EXPECT_EQ(screen.notifications()[0].json()["readBy"], Json::array({kBruno}));
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("PATCH", "/notifications/n1/read").size() == 1; }));
  settle(screen);
  EXPECT_EQ(screen.rows()[0].dot, nullptr);
  const auto sent = requestsTo("PATCH", "/notifications/n1/read")[0];
  // The request has an empty body though it declares JSON: the path names the notification and the
  // token names the user.
  EXPECT_EQ(sent.body, "");
  EXPECT_EQ(sent.header("Authorization"), "Bearer demo-token-b2b-user");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("x-api-key"), std::nullopt);

  // The id is one path segment.
  screen.rows()[1].button->clicked();
  // Sent unescaped, the slash in "c/1" would split the id in two, and the path would no longer fit
  // the ":id" pattern.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("PATCH", "/notifications/c%2F1/read").size() == 1; }));
  EXPECT_EQ(screen.notifications()[1].json()["read"], true);

  // A read row, the row already tapped and a record without an id send nothing.
  const std::size_t before = notificationRequests();
  // The taps below need the buttons of the rebuilt rows, so the redraw after the last mark is
  // awaited first.
  settle(screen);
  screen.rows()[0].button->clicked();
  screen.rows()[2].button->clicked();
  screen.rows()[3].button->clicked();
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(notificationRequests(), before);
  // Without an id there is nothing to send, and the row stays unread instead of showing a mark the
  // backend could not know of.
  EXPECT_FALSE(screen.isRead(2));
  // Tapping the same announcement again must not add the id a second time.
  EXPECT_EQ(screen.notifications()[0].json()["readBy"], Json::array({kBruno}));
}

TEST_F(NotificationsScreenTest, ARefusedOrLostMarkTurnsTheRowBack) {
  signIn();
  backend.on("GET", "/notifications",
             Reply::json(200, Json::array({
                                  {{"_id", "n1"}, {"type", "like"}, {"read", false}},
                                  {{"_id", "n2"}, {"type", "mention_all"}},
                                  {{"_id", "n3"}, {"type", "comment"}, {"read", false}},
                              })));
  // One row for each outcome: refused by the backend, lost with the connection, and accepted. The
  // first two must end alike.
  backend.on("PATCH", "/notifications/n1/read", Reply::json(500, Json{{"error", "falhou"}}));
  backend.on("PATCH", "/notifications/n2/read", Reply::closeConnection());
  backend.on("PATCH", "/notifications/n3/read", Reply::json(200, Json{{"message", "ok"}}));
  NotificationsScreen& screen = openLoaded();
  // The loop does not pump the main loop, so what isRead() reports is the mark made by the tap
  // itself, before a reply can be handled.
  for (std::size_t i = 0; i < 3; ++i) {
    screen.rows()[i].button->clicked();
    EXPECT_TRUE(screen.isRead(i)) << i;
  }
  ASSERT_TRUE(test::pumpUntil([&] { return !screen.isRead(0) && !screen.isRead(1); })) << logs.joined();
  backend.roundTrip();
  settle(screen);
  EXPECT_TRUE(screen.isRead(2)) << "an accepted mark stays";
  // The record had no "readBy" before the tap, so undoing the mark has to remove the key again.
  // Leaving an empty list behind would not restore it.
  EXPECT_FALSE(screen.notifications()[1].json().contains("readBy")) << "the record as it was";
  EXPECT_NE(screen.rows()[0].dot, nullptr);
  EXPECT_NE(screen.rows()[1].dot, nullptr);
  EXPECT_EQ(screen.rows()[2].dot, nullptr);
  EXPECT_TRUE(logs.contains("Erro ao marcar como lida: ")) << logs.joined();
}

TEST_F(NotificationsScreenTest, MarkAllChangesRowsOnlyOnTheBackendsYes) {
  speak("pt");
  signIn();
  // n2 was read by someone else and n3 already by this user, so that adding the id and not
  // repeating it are both covered.
  backend.on("GET", "/notifications",
             Reply::json(200, Json::array({
                                  {{"_id", "n1"}, {"type", "like"}, {"read", false}},
                                  {{"_id", "n2"}, {"type", "mention_all"}, {"readBy", Json::array({"x"})}},
                                  {{"_id", "n3"}, {"type", "mention_all"}, {"readBy", Json::array({kBruno})}},
                              })));
  // The first request is refused and the second accepted. The double click must use up only one of
  // these replies, or the rows would already change in the first half.
  backend.onSequence("POST", "/notifications/read-all",
                     {Reply::json(500, Json{{"error", "falhou"}}), Reply::json(200, Json{{"message", "ok"}})});
  NotificationsScreen& screen = openLoaded();

  // A second click while the first runs sends nothing more.
  screen.markAllButton()->clicked();
  screen.markAllButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/notifications/read-all").size() == 1; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(requestsTo("POST", "/notifications/read-all").size(), 1u);
  test::pumpPending();
  EXPECT_FALSE(screen.isRead(0));
  EXPECT_FALSE(screen.isRead(1));
  // A refused request changes no row and shows no message, so nothing on screen claims success.
  EXPECT_EQ(shell->messenger().currentText(), "");

  // Works only if the guard against a second click is lifted when a request fails, not just when
  // it succeeds.
  screen.markAllButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.isRead(0) && screen.isRead(1); }));
  EXPECT_EQ(shell->messenger().currentText(), "Todas as notificações marcadas como lidas.");
  // The id is appended and the reader already listed stays, so ["x"] becomes ["x", kBruno].
  EXPECT_EQ(screen.notifications()[1].json()["readBy"], Json::array({"x", kBruno}));
  EXPECT_EQ(screen.notifications()[2].json()["readBy"], Json::array({kBruno})) << "not twice";
  const auto sent = requestsTo("POST", "/notifications/read-all");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, "");
  EXPECT_EQ(sent[1].header("x-api-key"), std::nullopt);
  settle(screen);
  // Still offered with everything read.
  EXPECT_NE(screen.markAllButton(), nullptr);
}

TEST_F(NotificationsScreenTest, AFailedListShowsAFailureWithARetry) {
  speak("pt");
  signIn();
  // The replies are used in order: a refusal, then a 200 whose body is an object instead of a
  // list, then an empty list. Each retry takes the next one.
  backend.onSequence(
      "GET", "/notifications",
      {Reply::json(500, Json{{"error", "falhou"}}), Reply::json(200, Json::object()), Reply::json(200, Json::array())});
  // A failed read ends the loading state as well, otherwise settle() would time out here.
  NotificationsScreen& screen = openLoaded();
  ASSERT_NE(screen.failureLabel(), nullptr);
  EXPECT_EQ(screen.failureLabel()->get_text(), "Não foi possível carregar as notificações.");
  EXPECT_EQ(screen.emptyLabel(), nullptr) << "never the empty list";
  EXPECT_EQ(screen.markAllButton(), nullptr);
  EXPECT_FALSE(screen.showsSpinner());

  // A body that is not a list fails alike, with the debug line.
  ASSERT_NE(screen.retryButton(), nullptr);
  screen.retryButton()->clicked();
  settle(screen);
  EXPECT_EQ(requestsTo("GET", "/notifications").size(), 2u);
  ASSERT_NE(screen.failureLabel(), nullptr);
  // The status was 200 this time, so the failure comes from the shape of the body.
  EXPECT_TRUE(logs.contains("Erro ao carregar notificações: ")) << logs.joined();

  screen.retryButton()->clicked();
  settle(screen);
  EXPECT_EQ(requestsTo("GET", "/notifications").size(), 3u);
  EXPECT_EQ(screen.failureLabel(), nullptr);
  ASSERT_NE(screen.emptyLabel(), nullptr);
  EXPECT_EQ(screen.emptyLabel()->get_text(), "Nenhuma notificação por enquanto.");
  EXPECT_EQ(screen.markAllButton(), nullptr) << "nothing to mark";
  // The user is signed in, so an empty list must not be mistaken for the signed-out view, which
  // has a label in the same place.
  EXPECT_EQ(screen.loginButton(), nullptr);
}

TEST_F(NotificationsScreenTest, SignedOutOffersTheLoginAndSendsNothing) {
  struct Case {
    const char* language;  // none: no language set installed
    std::string text;
    std::string button;
  };
  // The first two cases differ in the last character: the text used without a language set ends in
  // a full stop, the Portuguese set's in an exclamation mark. That tells which source the page
  // drew from.
  const std::vector<Case> cases = {
      {nullptr, "Faça login para ver suas notificações.", "IR PARA LOGIN"},
      {"pt", "Faça login para ver suas notificações!", "IR PARA LOGIN"},
      {"fr", "Connectez-vous pour voir vos notifications !", "ALLER À LA CONNEXION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language ? c.language : "none");
    // Removes the former case's language first, so that the case without one really runs without
    // it.
    language.reset();
    if (c.language) speak(c.language);
    NotificationsScreen& screen = openLoaded();
    ASSERT_NE(screen.emptyLabel(), nullptr);
    EXPECT_EQ(screen.emptyLabel()->get_text(), c.text);
    ASSERT_NE(screen.loginButton(), nullptr);
    EXPECT_EQ(screen.loginButton()->get_label(), c.button);
    EXPECT_EQ(screen.markAllButton(), nullptr);
    navigator().pop();
    test::pumpPending();
  }
  backend.roundTrip();
  // Counted after three openings and a round trip, so a read sent in spite of the missing session
  // would have been recorded by now.
  EXPECT_EQ(notificationRequests(), 0u);

  NotificationsScreen& screen = openLoaded();
  // Taken with the notifications page on top. An equal depth after the click means that the login
  // replaced it; a push would give one more.
  const std::size_t depth = navigator().depth();
  screen.loginButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<LoginScreen*>(&navigator().top()->page()) != nullptr; }));
  EXPECT_EQ(navigator().depth(), depth) << "the login page takes this page's place";
}

TEST_F(NotificationsScreenTest, ClosingWithRepliesOnTheirWayIsClean) {
  signIn();
  backend.on("GET", "/notifications",
             Reply::json(200, Json::array({{{"_id", "n1"}, {"type", "like"}, {"read", false}}})));
  // Both replies are held back, so the page is certain to close before either arrives.
  backend.on("PATCH", "/notifications/n1/read", Reply::never());
  backend.on("POST", "/notifications/read-all", Reply::never());
  NotificationsScreen& screen = openLoaded();
  screen.rows()[0].button->clicked();
  screen.markAllButton()->clicked();
  // The page is gone after this, so the reference to it must not be used again below.
  navigator().pop();
  test::pumpPending();
  // Both requests still reach the backend; their replies find no page.
  ASSERT_TRUE(test::pumpUntil([&] {
    return requestsTo("PATCH", "/notifications/n1/read").size() == 1 &&
           requestsTo("POST", "/notifications/read-all").size() == 1;
  }));
  // A refusal is the telling reply here: on an open page it would turn the row back, so its
  // handler has to notice that the page no longer exists.
  backend.answerHeld(Reply::json(500, Json{{"error", "falhou"}}));
  backend.roundTrip();
  test::pumpPending();

  // A list still on its way when the page closes.
  backend.on("GET", "/notifications", Reply::never());
  // open() and not openLoaded(), since this read is held and the page would not settle. It is the
  // second read of the list in this test, hence the count of 2.
  open();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/notifications").size() == 2; }));
  navigator().pop();
  test::pumpPending();
  backend.answerHeld(Reply::json(200, Json::array()));
  backend.roundTrip();
  test::pumpPending();
}

TEST_F(NotificationsScreenTest, ANewSessionDropsTheFormerList) {
  signIn();
  backend.on("GET", "/notifications", Reply::never());
  NotificationsScreen& screen = open();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/notifications").size() == 1; }));
  // The session ends while the read is still unanswered, so the reply set below belongs to a user
  // who is no longer signed in.
  test::await(auth().logout());
  backend.answerHeld(Reply::json(200, Json::array({{{"_id", "n1"}, {"type", "like"}, {"read", false}}})));
  backend.roundTrip();
  settle(screen);
  EXPECT_TRUE(screen.notifications().empty()) << "the former user's reply is dropped";
  // The page that was already open turns to the signed-out view by itself, without being opened
  // again.
  ASSERT_NE(screen.loginButton(), nullptr);
}

}  // namespace
}  // namespace quorlen::app
