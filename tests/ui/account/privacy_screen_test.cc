/*
 * Checks that the privacy switches and the user's saved preferences stay in step through success,
 * refusal, quick changes and closing of the page. A test starts the app past onboarding, usually
 * signs in, opens the page and flips switches, while a scripted backend accepts, refuses or holds
 * the resulting PATCH. The outcome is then compared in up to four places: the switches, the
 * signed-in user, the record on disk and the request bodies. Saves run one at a time, so many
 * tests hold the first answer to see what happens to changes made meanwhile. To show that nothing
 * was sent, they make a backend round trip first and count the requests afterwards.
 */
#include "app/account/privacy_screen.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <atk/atk.h>
#include <gtkmm/label.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/account/help_support_screen.h"
#include "app/account/profile_screen.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Flags = UserPreferences::Fields;

// ATK returns null for a widget without a name, and a std::string must not be built from null, so
// that case becomes an empty string.
std::string privacyAccessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

// A hidden widget ends the walk for its whole subtree. Its children may still have their own
// visible flag set, so checking the labels alone would count texts nobody can see.
void collectPrivacyLabels(Gtk::Widget& widget, std::vector<std::string>& into) {
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) into.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectPrivacyLabels(*child, into);
  }
}

// Matches the whole text of one visible label; a part of a longer label does not count.
bool hasLabel(Gtk::Widget& page, const std::string& text) {
  std::vector<std::string> labels;
  collectPrivacyLabels(page, labels);
  for (const auto& label : labels) {
    if (label == text) return true;
  }
  return false;
}

// Bruno's record with `preferences`, as the backend answers an accepted change.
Reply acceptedPreferences(const nlohmann::json& preferences) {
  // The id and name are fixed, so this answer fits only tests signed in as Bruno. A test with
  // another user needs its own handler.
  nlohmann::ordered_json user = {{"_id", "b2b-user"}, {"username", "bruno"}, {"preferences", preferences}};
  return Reply::json(200, {{"user", user}});
}

// Confirms exactly the flags that were sent, so after a save the user's preferences equal the last
// request body.
Reply echoPreferences(const test::RecordedRequest& request) {
  return acceptedPreferences(nlohmann::json::parse(request.body)["preferences"]);
}

// The result is compared as text, so key order matters. ordered_json keeps the order written here,
// whereas plain json would sort the keys and put receiveNotifications first.
std::string preferencesBody(const Flags& flags) {
  return nlohmann::ordered_json{{"preferences",
                                 {{"showInLeaderboard", flags.showInLeaderboard},
                                  {"showLikes", flags.showLikes},
                                  {"receiveNotifications", flags.receiveNotifications}}}}
      .dump();
}

class PrivacyScreenTest : public RootViewTest {
 protected:
  // Runs before the base fixture's members are destroyed, so the app is stopped while they still
  // exist.
  ~PrivacyScreenTest() override { stop(); }

  services::AuthService& hub() { return *sl().get<services::AuthService>(); }
  ui::Navigator& navigator() { return app->shell()->navigator(); }
  ui::Messenger& messenger() { return app->shell()->messenger(); }

  void startApp() {
    // Stored before start(), because the flag decides the home page: without it the app would open
    // on the onboarding pages.
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
  }

  void signIn(const std::string& email) {
    // login() reports failure as a text and success as an empty optional.
    std::optional<std::string> error = test::await(hub().login(email, kPassword));
    ASSERT_EQ(error, std::nullopt);
  }

  // The page belongs to the navigator, so the returned reference ends with its route. Each call
  // pushes a new page, even over one already open. A wrong top page throws, as a function
  // returning a reference cannot use the fatal assertions.
  PrivacyScreen& openPrivacy() {
    navigator().push(std::make_unique<PrivacyScreen>());
    test::pumpPending();
    auto* page = dynamic_cast<PrivacyScreen*>(&navigator().top()->page());
    if (!page) throw std::runtime_error("the privacy page is not on top");
    return *page;
  }

  bool privacyOnTop() { return dynamic_cast<PrivacyScreen*>(&navigator().top()->page()) != nullptr; }

  // Profile updates that carry preferences (a language change sends its own).
  std::vector<std::string> patchBodies() const {
    // Bodies are kept in the order the backend recorded them, so front() is the oldest save and
    // back() the newest. The search includes the quotes, so it looks for the JSON key and not just
    // the word.
    std::vector<std::string> bodies;
    for (const auto& r : backend.requests()) {
      if (r.method == "PATCH" && r.path == "/auth/profile" && r.body.find("\"preferences\"") != std::string::npos) {
        bodies.push_back(r.body);
      }
    }
    return bodies;
  }

  // What the switches show, read back as the preferences they stand for.
  static Flags shownOn(PrivacyScreen& page) {
    // Only the first switch is inverted: anonymous mode on means showInLeaderboard is false. A
    // page with anonymous on, likes on and notifications off therefore reads {false, true, false}.
    return Flags{!page.anonymousSwitch().get_active(), page.likesSwitch().get_active(),
                 page.notificationsSwitch().get_active()};
  }

  // Empty when nobody is signed in or the user has no preferences. An empty optional equals no
  // Flags value, so a wait on this simply goes on until a confirmed value arrives.
  std::optional<Flags> userFlags() {
    const auto& user = hub().currentUser();
    if (!user || !user->preferences()) return std::nullopt;
    return user->preferences()->fields();
  }

  // The signed-in user as stored on disk.
  std::optional<Flags> storedFlags() {
    std::optional<std::string> stored = preferences().getString("user");
    if (!stored) return std::nullopt;
    // A record without preferences yields null here, which the next check turns into an empty
    // result. If the object exists but lacks a flag, that flag counts as on.
    const nlohmann::json prefs = nlohmann::json::parse(*stored).value("preferences", nlohmann::json());
    if (!prefs.is_object()) return std::nullopt;
    return Flags{prefs.value("showInLeaderboard", true), prefs.value("showLikes", true),
                 prefs.value("receiveNotifications", true)};
  }

  // Both conditions are needed: a text alone does not prove that a message is on screen.
  bool waitForMessage(const std::string& text) {
    return test::pumpUntil([&] { return messenger().isShowing() && messenger().currentText() == text; });
  }

  // Likes off is sent and held, notifications off waits behind it, and the
  // page is closed.
  void closeDuringASave() {
    // Expects holdFirstSaveThenAccept() to have run before, so that the first PATCH stays
    // unanswered. Waiting for it to arrive makes sure the second change finds a save in progress
    // and has to queue. On return one request is held and {true, false, false} is still unsent.
    PrivacyScreen& page = openPrivacy();
    page.likesSwitch().set_active(false);
    ASSERT_TRUE(test::pumpUntil([&] { return patchBodies().size() == 1; }));
    page.notificationsSwitch().set_active(false);
    page.backButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return !privacyOnTop(); }));
    // Gone for good, not only off the stack.
    test::pumpPending();
  }

  // The first PATCH is held until answerHeld; later ones are accepted as sent.
  void holdFirstSaveThenAccept() {
    // Shared, because the handler lives on after this function returns. The atomic exchange gives
    // true to one caller only, so a single request is held even if handlers run on another thread.
    auto first = std::make_shared<std::atomic<bool>>(true);
    backend.onHandler("PATCH", "/auth/profile", [first](const test::RecordedRequest& r) {
      if (first->exchange(false)) return Reply::never();
      return echoPreferences(r);
    });
  }
};

TEST_F(PrivacyScreenTest, OpensFromTheStoredPreferencesAndSendsOnlyThem) {
  // A user record without preferences: every flag counts as on.
  nlohmann::ordered_json user = {
      {"_id", "u-plain"}, {"username", "zed"}, {"email", "zed@plain.demo"}, {"role", "user"}};
  backend.on("POST", "/auth/login", Reply::json(200, {{"token", "plain-token-1234"}, {"user", user}}));
  startApp();
  signIn("zed@plain.demo");
  PrivacyScreen& page = openPrivacy();
  EXPECT_FALSE(page.anonymousSwitch().get_active());
  EXPECT_TRUE(page.likesSwitch().get_active());
  EXPECT_TRUE(page.notificationsSwitch().get_active());
  // Opening moves the switches without saving anything.
  backend.roundTrip();
  // The round trip before this gives a wrongly sent save time to reach the backend; an immediate
  // count could miss it.
  EXPECT_TRUE(patchBodies().empty());

  // The shared echo handler answers with Bruno's record, so this user needs a reply with a
  // matching id.
  backend.onHandler("PATCH", "/auth/profile", [](const test::RecordedRequest& r) {
    nlohmann::ordered_json answer = {
        {"_id", "u-plain"}, {"username", "zed"}, {"preferences", nlohmann::json::parse(r.body)["preferences"]}};
    return Reply::json(200, {{"user", answer}});
  });
  page.anonymousSwitch().set_active(true);
  ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == Flags{false, true, true}; })) << logs.joined();
  ASSERT_EQ(patchBodies().size(), 1u);
  // Written out in full instead of using preferencesBody(), so that the helper's own key names and
  // order are not taken for granted.
  EXPECT_EQ(patchBodies()[0],
            R"({"preferences":{"showInLeaderboard":false,"showLikes":true,"receiveNotifications":true}})");
  // Success shows no message.
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(PrivacyScreenTest, WithNobodySignedInAChangeIsRefusedAndUndone) {
  startApp();
  PrivacyScreen& page = openPrivacy();
  EXPECT_EQ(shownOn(page), (Flags{true, true, true}));
  page.likesSwitch().set_active(false);
  ASSERT_TRUE(waitForMessage("Não autenticado.")) << logs.joined();
  EXPECT_EQ(messenger().currentBackground(), ui::colors::redAccent);
  // The likes switch was turned off above and must be back on, since no save confirmed the change.
  EXPECT_EQ(shownOn(page), (Flags{true, true, true}));
  backend.roundTrip();
  // The refusal comes from the app itself: no PATCH went out at all.
  EXPECT_TRUE(patchBodies().empty());
}

TEST_F(PrivacyScreenTest, EachSwitchSetsItsOwnPreference) {
  struct Case {
    const char* name;
    // Points to the page's accessor, not to a switch, so the table can be built before any page
    // exists.
    Gtk::Switch& (PrivacyScreen::*toggle)();
    Flags sent;
  };
  // Each row starts from the previous one's result, so every switch goes
  // both ways; anonymous mode is the opposite of showInLeaderboard.
  const Case cases[] = {
      {"anonymous on", &PrivacyScreen::anonymousSwitch, {false, false, true}},
      {"likes on", &PrivacyScreen::likesSwitch, {false, true, true}},
      {"notifications off", &PrivacyScreen::notificationsSwitch, {false, true, false}},
      {"anonymous off", &PrivacyScreen::anonymousSwitch, {true, true, false}},
  };
  startApp();
  signIn("bruno@acme.demo");
  // Stored from an earlier visit: likes hidden.
  services::AuthService::ProfileUpdate update;
  // Starting from {true, false, true}, the rows lead to {false, false, true}, {false, true, true},
  // {false, true, false} and {true, true, false}. One flag changes per row, so a switch wired to
  // the wrong preference shows up at once.
  update.preferences = UserPreferences(Flags{true, false, true});
  ASSERT_EQ(test::await(hub().updateProfile(std::move(update))), std::nullopt);

  PrivacyScreen& page = openPrivacy();
  EXPECT_EQ(shownOn(page), (Flags{true, false, true}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Switch& toggle = (page.*c.toggle)();
    toggle.set_active(!toggle.get_active());
    // Waits for the confirmed user, not the switch, which moves before the backend has answered.
    ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == c.sent; })) << logs.joined();
    EXPECT_EQ(patchBodies().back(), preferencesBody(c.sent));
    EXPECT_EQ(shownOn(page), c.sent);
  }
  // The sample backend holds the last combination too: a new sign-in reads it.
  ASSERT_TRUE(test::pumpUntil([&] { return storedFlags() == cases[3].sent; }));
  test::await(hub().logout());
  signIn("bruno@acme.demo");
  EXPECT_EQ(userFlags(), cases[3].sent);
  // This opens a second page, so its switches are set from the newly read user and not left over
  // from the clicks above.
  EXPECT_EQ(shownOn(openPrivacy()), cases[3].sent);
}

TEST_F(PrivacyScreenTest, RefusedSaveShowsTheReasonAndRestoresTheConfirmedSwitches) {
  startApp();
  signIn("bruno@acme.demo");
  PrivacyScreen& page = openPrivacy();
  // One change the backend confirms.
  page.likesSwitch().set_active(false);
  const Flags confirmed{true, false, true};
  ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == confirmed; })) << logs.joined();

  struct Case {
    Reply reply;
    std::string shown;
  };
  // A refusal shows the backend's own error text; a dropped connection has no answer to quote and
  // gets a general message.
  const Case cases[] = {
      {Reply::json(500, {{"error", "x"}}), "x"},
      {Reply::closeConnection(), "Erro de conexão."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // An earlier message left on screen could satisfy waitForMessage() before the new failure has
    // arrived.
    messenger().clearSnackBars();
    backend.on("PATCH", "/auth/profile", c.reply);
    // Works in both rounds only because the failure puts the switch back to off; setting an active
    // switch active again would change nothing and send nothing.
    page.anonymousSwitch().set_active(true);
    ASSERT_TRUE(waitForMessage(c.shown)) << logs.joined();
    EXPECT_EQ(messenger().currentBackground(), ui::colors::redAccent);
    EXPECT_EQ(shownOn(page), confirmed);
    EXPECT_EQ(page.flags(), confirmed);
    EXPECT_EQ(userFlags(), confirmed);
  }

  // A failure while a later change waits: every switch goes back and the
  // waiting change is never sent.
  messenger().clearSnackBars();
  backend.on("PATCH", "/auth/profile", Reply::never());
  // Earlier saves in this test are counted too, so the checks below compare with this number and
  // not with a fixed one.
  const size_t before = patchBodies().size();
  page.notificationsSwitch().set_active(false);
  ASSERT_TRUE(test::pumpUntil([&] { return patchBodies().size() == before + 1; }));
  // Both changes queue behind the held save. Together with notifications off the page shows
  // {false, true, false}, though none of it is confirmed.
  page.anonymousSwitch().set_active(true);
  page.likesSwitch().set_active(true);
  EXPECT_EQ(shownOn(page), (Flags{false, true, false}));
  backend.answerHeld(Reply::json(500, {{"error", "x"}}));
  ASSERT_TRUE(waitForMessage("x")) << logs.joined();
  // All three switches return to {true, false, true}, including the two whose changes were never
  // sent. Restoring just the flag of the failed request would leave the page out of step with the
  // user.
  EXPECT_EQ(shownOn(page), confirmed);
  backend.roundTrip();
  EXPECT_EQ(patchBodies().size(), before + 1);
  EXPECT_EQ(userFlags(), confirmed);

  // The page is not stuck: the next change is saved.
  backend.onHandler("PATCH", "/auth/profile", echoPreferences);
  // A refused save must also clear the busy state, or this change would wait forever behind a
  // request that has already ended.
  page.notificationsSwitch().set_active(false);
  ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == Flags{true, false, false}; })) << logs.joined();
  EXPECT_EQ(patchBodies().back(), preferencesBody({true, false, false}));
}

TEST_F(PrivacyScreenTest, QuickChangesSendOneAtATimeAndEndOnTheLatest) {
  startApp();
  signIn("bruno@acme.demo");
  holdFirstSaveThenAccept();
  PrivacyScreen& page = openPrivacy();
  page.likesSwitch().set_active(false);
  ASSERT_TRUE(test::pumpUntil([&] { return patchBodies().size() == 1; }));
  page.notificationsSwitch().set_active(false);
  page.anonymousSwitch().set_active(true);
  // The three changes give {true, false, true}, {true, false, false} and {false, false, false}.
  // The middle state is replaced while waiting and never becomes a request.
  const Flags latest{false, false, false};
  EXPECT_EQ(shownOn(page), latest);
  // Nothing more goes out while the first save is unanswered.
  backend.roundTrip();
  EXPECT_EQ(patchBodies().size(), 1u);

  // The held request is answered with its own flags, as an accepting backend would do. This older
  // confirmation must not pull the switches back from the later state.
  backend.answerHeld(acceptedPreferences(nlohmann::json::parse(patchBodies().front())["preferences"]));
  ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == latest; })) << logs.joined();
  ASSERT_TRUE(test::pumpUntil([&] { return storedFlags() == latest; }));
  backend.roundTrip();
  const std::vector<std::string> bodies = patchBodies();
  // Three changes but two requests: the first state, then the latest.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], preferencesBody({true, false, true}));
  EXPECT_EQ(bodies[1], preferencesBody(latest));
  EXPECT_EQ(shownOn(page), latest);
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(PrivacyScreenTest, SaveRunningAndWaitingWhenThePageClosesStillCompletes) {
  startApp();
  signIn("bruno@acme.demo");
  holdFirstSaveThenAccept();
  closeDuringASave();
  backend.answerHeld(acceptedPreferences(nlohmann::json::parse(patchBodies().front())["preferences"]));
  const Flags latest{true, false, false};
  // The page is gone, so the result can be seen only in the user and on disk. The waiting change
  // has to be sent without the page that made it.
  ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == latest; })) << logs.joined();
  ASSERT_TRUE(test::pumpUntil([&] { return storedFlags() == latest; }));
  backend.roundTrip();
  ASSERT_EQ(patchBodies().size(), 2u);
  EXPECT_EQ(patchBodies()[1], preferencesBody(latest));
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(PrivacyScreenTest, SaveRefusedAfterThePageClosedShowsNothingAndSendsNoMore) {
  startApp();
  signIn("bruno@acme.demo");
  holdFirstSaveThenAccept();
  closeDuringASave();
  backend.answerHeld(Reply::json(500, {{"error", "x"}}));
  // The first round trip lets the refusal surface, the second lets a change
  // wrongly sent after it reach the backend.
  backend.roundTrip();
  backend.roundTrip();
  // The handler would accept a second PATCH, so a waiting change sent by mistake would raise this
  // count and alter the user's flags below.
  EXPECT_EQ(patchBodies().size(), 1u);
  EXPECT_EQ(userFlags(), (Flags{true, true, true}));
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(PrivacyScreenTest, TextsFollowTheLanguageButSwitchOneStaysPortuguese) {
  struct Case {
    std::string code;
    std::string title;
    std::string cardTitle;
    std::string likes;
    std::string notifications;
  };
  const Case cases[] = {
      {"en", "Privacy", "Data Security", "Show my 'Likes' to colleagues", "Receive Notifications and Reminders"},
      {"es", "Privacidad", "Seguridad de Datos", "Mostrar mis 'Me gusta' a los colegas",
       "Recibir Notificaciones y Recordatorios"},
      {"fr", "Confidentialité", "Sécurité des Données", "Afficher mes 'J'aime' aux collègues",
       "Receiver des Notifications et des Rappels"},
      {"pt", "Privacidade", "Segurança de Dados", "Exibir meus \"Likes\" para os colegas",
       "Receber Notificações e Lembretes"},
  };
  startApp();
  signIn("bruno@acme.demo");
  PrivacyScreen& page = openPrivacy();
  page.likesSwitch().set_active(false);
  // Gives the page a state other than all on, so that a layout resetting the switches would be
  // noticed. It also fixes the number of saves at one for the final check.
  ASSERT_TRUE(test::pumpUntil([&] { return userFlags() == Flags{true, false, true}; })) << logs.joined();
  auto& language = ui::StateScope::read<LanguageProvider>(page);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    test::await(language.setLanguage(c.code));
    // The page may be laid out again only after setLanguage() has finished, so the title is
    // awaited; the other texts are then checked at once.
    ASSERT_TRUE(test::pumpUntil([&] { return hasLabel(page, c.title); }));
    EXPECT_TRUE(hasLabel(page, c.cardTitle));
    EXPECT_TRUE(hasLabel(page, c.likes));
    EXPECT_TRUE(hasLabel(page, c.notifications));
    EXPECT_TRUE(hasLabel(page, "Modo Anônimo no Ranking (GDPR)"));
    EXPECT_TRUE(hasLabel(page, "Oculta seu nome e foto no ranking público, aparecendo como \"Colaborador Anônimo\"."));
    EXPECT_TRUE(hasLabel(page, "Quorlen v2.0.0-B2B"));
    // A switch carries no text of its own, so its accessible name has to repeat the label beside
    // it and change language with it.
    EXPECT_EQ(privacyAccessibleName(page.anonymousSwitch()), "Modo Anônimo no Ranking (GDPR)");
    EXPECT_EQ(privacyAccessibleName(page.likesSwitch()), c.likes);
    EXPECT_EQ(privacyAccessibleName(page.notificationsSwitch()), c.notifications);
    EXPECT_FALSE(privacyAccessibleName(page.backButton()).empty());
    // A new layout keeps the switches where they were.
    EXPECT_EQ(shownOn(page), (Flags{true, false, true}));
  }
  // Relaying out sends nothing.
  backend.roundTrip();
  EXPECT_EQ(patchBodies().size(), 1u);
}

TEST_F(PrivacyScreenTest, PrivacyAndHelpOpenFromTheProfileSettings) {
  startApp();
  signIn("ana@quorlen.demo");
  test::pumpPending();
  auto& route = navigator().push(std::make_unique<ProfileScreen>(hub().configNotifier().value(), std::nullopt));
  auto& profile = static_cast<ProfileScreen&>(route.page());
  // The settings rows are not there from the start: settingsRow() gives null until the row exists,
  // so the clicks below have to wait for it.
  ASSERT_TRUE(test::pumpUntil([&] { return !profile.showsSpinner() && profile.settingsRow("help"); })) << logs.joined();

  profile.settingsRow("privacy")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return privacyOnTop(); }));
  auto& privacy = static_cast<PrivacyScreen&>(navigator().top()->page());
  EXPECT_EQ(shownOn(privacy), (Flags{true, true, true}));
  privacy.backButton().clicked();
  // Compares addresses, so it is the same profile page that comes back and not a new one of the
  // same type. The `profile` reference therefore stays usable for the next click.
  ASSERT_TRUE(test::pumpUntil([&] { return &navigator().top()->page() == &profile; }));

  profile.settingsRow("help")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<HelpSupportScreen*>(&navigator().top()->page()); }));
}

}  // namespace
}  // namespace quorlen::app
