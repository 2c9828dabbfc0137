/*
 * Runs the nudge settings tab and its service against a test backend, checking both what the
 * widgets show and what was sent. A test registers its replies before openTab, because the tab
 * starts loading once it is shown. Loading reads the rules first and the overdue report second, so
 * a failure in the first leaves the second unsent. Effects of a reply are looked at after settled,
 * snackShows, pumpUntil or await has let the event loop run, and sent then picks out the recorded
 * requests. Registering a route again changes its answer for later requests in the same test.
 */
#include "app/console/nudge_settings_tab.h"

#include <string>

#include <gtest/gtest.h>

#include "app/console/nudge_service.h"
#include "app/core/locator/service_locator.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/pull_to_refresh.h"
#include "tests/backend/sample_data_settings.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using NudgeJson = nlohmann::ordered_json;
using test::Reply;

// Builds one entry of the overdue report with the nesting that readRow takes apart. An empty
// videoId or fullName stays in the JSON as an empty string, which is a different case from a
// missing key; tests that need the key gone erase it afterwards.
NudgeJson overdueItem(const char* userId, const char* fullName, const char* videoId, int days) {
  return NudgeJson{{"user", {{"_id", userId}, {"username", "user"}, {"fullName", fullName}, {"department", "Vendas"}}},
                   {"video", {{"_id", videoId}, {"title", "NR-10"}}},
                   {"daysOverdue", days}};
}

class NudgeTabTest : public ConsoleTest {
 protected:
  // The tab is handed over to show, and the reference stays usable while that page is up. A load
  // that never ends fails the expectation but still returns the tab, so callers assert the view
  // they need.
  NudgeSettingsTab& openTab(const std::string& email = kManager) {
    signIn(email);
    NudgeSettingsTab& tab = show(std::make_unique<NudgeSettingsTab>());
    EXPECT_TRUE(settled(tab));
    return tab;
  }
  // True for Failed as well as Content: it only says that loading ended. After a retry or refresh,
  // wait for the new request first, since the view left from the previous load could satisfy this
  // at once.
  bool settled(NudgeSettingsTab& tab) {
    return test::pumpUntil([&] { return tab.view() != NudgeSettingsTab::View::Loading; });
  }
  // Matches method and path exactly and returns copies, so a result keeps its size when later
  // requests arrive. Call it again to see newer ones.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }
};

TEST(NudgeRows, ItemsReadWithTheirDefaults) {
  struct Case {
    const char* name;
    NudgeJson item;
    std::string shownName;
    std::string avatar;
    std::string department;
    std::string title;
    std::int64_t days;
    std::string key;
  };
  // A present but empty fullName is kept as the name, while the avatar moves on to the username:
  // "" and "ana" give "" and "A". Likewise daysOverdue 0 stays 0, and only a missing or mistyped
  // value becomes 1. The key joins both ids with an underscore, so two absent ids leave just "_".
  // The accented first letter checks that the avatar takes a whole character and not one byte.
  const std::vector<Case> cases = {
      {"complete", overdueItem("u1", "élia Souza", "v1", 4), "élia Souza", "É", "Vendas", "NR-10", 4, "u1_v1"},
      {"empty", NudgeJson::object(), "User", "U", "Geral", "Treinamento", 1, "_"},
      {"empty full name", NudgeJson{{"user", {{"username", "ana"}, {"fullName", ""}}}, {"daysOverdue", 0}}, "", "A",
       "Geral", "Treinamento", 0, "_"},
      // Values of the wrong JSON type read as the table's default.
      {"wrong types",
       NudgeJson{
           {"user", {{"_id", 7}, {"username", true}, {"department", nullptr}}}, {"video", "v"}, {"daysOverdue", "3"}},
       "User", "U", "Geral", "Treinamento", 1, "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NudgeSettingsTab::OverdueRow row = NudgeSettingsTab::readRow(c.item);
    EXPECT_EQ(row.name, c.shownName);
    EXPECT_EQ(row.avatar, c.avatar);
    EXPECT_EQ(row.department, c.department);
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.daysOverdue, c.days);
    EXPECT_EQ(row.key, c.key);
  }
}

TEST_F(NudgeTabTest, LoadsRulesThenTheReportWithTokenAndKey) {
  backend.on("GET", "/api/nudges/config",
             Reply::json(200, NudgeJson{{"enableWhatsAppReminders", true},
                                        {"reminderIntervals", {7, 3}},
                                        {"escalateToManagerOnOverdue", false}}));
  // The two rows have 1 and 5 days so that the singular "dia" and the plural "dias" are both
  // drawn.
  backend.on("GET", "/api/nudges/overdue",
             Reply::json(200, NudgeJson::array({overdueItem("u1", "Bruno", "v1", 1), overdueItem("u2", "", "v2", 5)})));
  NudgeSettingsTab& tab = openTab();
  ASSERT_EQ(tab.view(), NudgeSettingsTab::View::Content);
  const auto config = sent("GET", "/api/nudges/config");
  const auto overdue = sent("GET", "/api/nudges/overdue");
  // Exactly one request each: the load must not repeat itself, and the loop below indexes element
  // 0 of both.
  ASSERT_EQ(config.size(), 1u);
  ASSERT_EQ(overdue.size(), 1u);
  for (const auto& request : {config[0], overdue[0]}) {
    EXPECT_EQ(request.header("Authorization"), "Bearer demo-token-b2b-mgr");
    EXPECT_EQ(request.header("x-api-key"), kAcmeKey);
  }
  EXPECT_TRUE(tab.whatsAppSwitch().get_active());
  EXPECT_FALSE(tab.escalateSwitch().get_active());
  // The tile is on because 3 is in the list. The 7 has no tile checked here, which is why the save
  // further down has to prove that it survives.
  EXPECT_TRUE(tab.threeDaysTile().get_active());
  EXPECT_FALSE(tab.oneDayTile().get_active());
  EXPECT_EQ(tab.countLabel().get_text(), "2 pendentes");
  EXPECT_TRUE(shows(tab.overdueList(), "Atrasado há 1 dia"));
  EXPECT_TRUE(shows(tab.overdueList(), "Atrasado há 5 dias"));

  // An untouched [7, 3] keeps its 7; unticking "1 dia antes" of [3, 1] leaves [3].
  backend.on("POST", "/api/nudges/config", Reply::json(200, NudgeJson::object()));
  tab.saveButton().clicked();
  ASSERT_TRUE(snackShows("Configurações salvas com sucesso!"));
  ASSERT_EQ(sent("POST", "/api/nudges/config").size(), 1u);
  // An ordered_json object compares its keys in order too, so the body must list the three
  // settings in this sequence.
  EXPECT_EQ(
      NudgeJson::parse(sent("POST", "/api/nudges/config")[0].body),
      (NudgeJson{
          {"enableWhatsAppReminders", true}, {"reminderIntervals", {7, 3}}, {"escalateToManagerOnOverdue", false}}));
  EXPECT_EQ(sent("POST", "/api/nudges/config")[0].header("x-api-key"), kAcmeKey);
}

TEST_F(NudgeTabTest, SavedIntervalsFollowTheTiles) {
  backend.on("GET", "/api/nudges/config", Reply::json(200, NudgeJson::object()));
  backend.on("GET", "/api/nudges/overdue", Reply::json(200, NudgeJson::array()));
  backend.on("POST", "/api/nudges/config", Reply::json(200, NudgeJson::object()));
  NudgeSettingsTab& tab = openTab();
  // An empty report still ends in the Content widgets, with a count of zero and a message in the
  // list's place.
  EXPECT_EQ(tab.countLabel().get_text(), "0 pendentes");
  EXPECT_TRUE(shows(tab.overdueList(), "Todos os colaboradores estão em dia!"));
  struct Case {
    bool three;
    bool one;
    NudgeJson intervals;
  };
  // Braces around a single number make a one-element array, so NudgeJson{3} is [3]. With both
  // tiles off the field is sent as an empty array and is not left out.
  const std::vector<Case> cases = {{true, true, NudgeJson{3, 1}},
                                   {true, false, NudgeJson{3}},
                                   {false, true, NudgeJson{1}},
                                   {false, false, NudgeJson::array()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervals.dump());
    // Each round waits for the same success text, so the previous message must go first or the
    // wait would end before this round's save was answered.
    shell->messenger().clearSnackBars();
    // Both tiles are set in every round, so the result doesn't depend on the state that the loaded
    // rules or the last round left.
    tab.threeDaysTile().set_active(c.three);
    tab.oneDayTile().set_active(c.one);
    const size_t before = sent("POST", "/api/nudges/config").size();
    tab.saveButton().clicked();
    ASSERT_TRUE(snackShows("Configurações salvas com sucesso!"));
    const auto posts = sent("POST", "/api/nudges/config");
    ASSERT_EQ(posts.size(), before + 1);
    EXPECT_EQ(NudgeJson::parse(posts.back().body)["reminderIntervals"], c.intervals);
  }
  // The failing save comes last on the same tab. The reply's error text reaches the user behind
  // the "Exception: " prefix, and the button must be usable again for another try.
  shell->messenger().clearSnackBars();
  backend.on("POST", "/api/nudges/config", Reply::json(500, NudgeJson{{"error", "Regras inválidas"}}));
  tab.saveButton().clicked();
  ASSERT_TRUE(snackShows("Erro ao salvar: Exception: Regras inválidas"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  EXPECT_TRUE(tab.saveButton().get_sensitive());
}

TEST_F(NudgeTabTest, AFailedRulesReadShowsTheErrorAndSkipsTheReport) {
  // The error text in this reply must not appear: a failed load shows its own fixed sentence,
  // unlike a failed save.
  backend.on("GET", "/api/nudges/config", Reply::json(500, NudgeJson{{"error", "ignored"}}));
  backend.on("GET", "/api/nudges/overdue", Reply::json(200, NudgeJson::array()));
  NudgeSettingsTab& tab = openTab();
  ASSERT_EQ(tab.view(), NudgeSettingsTab::View::Failed);
  EXPECT_EQ(tab.errorLabel().get_text(), "Erro ao carregar dados: Exception: Failed to load nudge configuration");
  EXPECT_TRUE(sent("GET", "/api/nudges/overdue").empty());

  // The rules now succeed so that the retry gets as far as the report, whose 404 has a message of
  // its own.
  backend.on("GET", "/api/nudges/config", Reply::json(200, NudgeJson::object()));
  backend.on("GET", "/api/nudges/overdue", Reply::json(404, NudgeJson::array()));
  tab.retryButton().clicked();
  // The view is still Failed from the first load when retry is clicked. Waiting for the report
  // request first makes settled judge the second load.
  ASSERT_TRUE(test::pumpUntil([&] { return sent("GET", "/api/nudges/overdue").size() == 1; }));
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(tab.errorLabel().get_text(), "Erro ao carregar dados: Exception: Failed to load overdue report");
}

TEST_F(NudgeTabTest, RemindersKeepTheirStateAcrossReloads) {
  backend.on("GET", "/api/nudges/config", Reply::json(200, NudgeJson::object()));
  backend.on(
      "GET", "/api/nudges/overdue",
      Reply::json(200, NudgeJson::array({overdueItem("u1", "Bruno", "v1", 2), overdueItem("u2", "Ana", "v2", 2)})));
  // The answers are used in order, so row 0 has to be clicked before row 1 for the 200 and the 201
  // to meet the right buttons.
  backend.onSequence(
      "POST", "/api/nudges/manual-nudge",
      {Reply::json(200, NudgeJson::object()), Reply::json(201, NudgeJson{{"error", "Já cobrado hoje"}})});
  NudgeSettingsTab& tab = openTab();
  ASSERT_NE(tab.remindButton(1), nullptr);

  tab.remindButton(0)->clicked();
  // Nothing is pumped between the click and these checks, so the button has to change inside the
  // click itself, before any reply is handled.
  EXPECT_EQ(tab.remindButton(0)->get_label(), "Cobrado");
  EXPECT_FALSE(tab.remindButton(0)->get_sensitive());
  ASSERT_TRUE(snackShows("Cobrança manual enviada com sucesso!"));
  EXPECT_EQ(NudgeJson::parse(sent("POST", "/api/nudges/manual-nudge")[0].body),
            (NudgeJson{{"userId", "u1"}, {"videoId", "v1"}}));
  shell->messenger().clearSnackBars();

  // A 201 is no success: the button comes back.
  tab.remindButton(1)->clicked();
  ASSERT_TRUE(snackShows("Erro ao cobrar: Exception: Já cobrado hoje"));
  EXPECT_EQ(tab.remindButton(1)->get_label(), "Cobrar");
  EXPECT_TRUE(tab.remindButton(1)->get_sensitive());

  // Overshooting the top reloads; "Cobrado" stays.
  tab.pull().refresh();
  // One rules request came from opening the tab, so the second proves that the refresh started.
  ASSERT_TRUE(test::pumpUntil([&] { return sent("GET", "/api/nudges/config").size() == 2; }));
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(tab.remindButton(0)->get_label(), "Cobrado");
  // The mark is held under the row key, user id and video id joined, so it is found again once the
  // reload has rebuilt the rows.
  EXPECT_TRUE(tab.nudged("u1_v1"));
}

// A row without its learner or video names nobody: its button rests and
// nothing is sent, from the tab or through the service.
TEST_F(NudgeTabTest, ARowWithoutItsIdsSendsNothing) {
  backend.on("GET", "/api/nudges/config", Reply::json(200, NudgeJson::object()));
  // The two rows cover both ways an id can be lacking: an empty string for the video and a missing
  // key for the user.
  NudgeJson noVideo = overdueItem("u1", "Bruno", "", 2);
  NudgeJson noUser = overdueItem("u2", "Ana", "v2", 2);
  noUser["user"].erase("_id");
  backend.on("GET", "/api/nudges/overdue", Reply::json(200, NudgeJson::array({noVideo, noUser})));
  backend.on("POST", "/api/nudges/manual-nudge", Reply::json(200, NudgeJson::object()));
  NudgeSettingsTab& tab = openTab();
  for (std::size_t row : {0u, 1u}) {
    SCOPED_TRACE(row);
    ASSERT_NE(tab.remindButton(row), nullptr);
    EXPECT_FALSE(tab.remindButton(row)->get_sensitive());
    // GTK's clicked() emits the signal even on an insensitive button, so the greyed look alone
    // does not stop a request here.
    tab.remindButton(row)->clicked();
  }
  auto service = sl().get<services::NudgeService>();
  EXPECT_THROW(test::await(service->sendManualNudge("", "v2")), std::exception);
  EXPECT_THROW(test::await(service->sendManualNudge("u1", "")), std::exception);
  // The round trip gives a request that had been started by mistake the time to be recorded before
  // the list is checked for emptiness.
  backend.roundTrip();
  EXPECT_TRUE(sent("POST", "/api/nudges/manual-nudge").empty());
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(NudgeTabTest, ALearnerIsRefused) {
  // The replies come from the sample data, which decides by the signed-in account. The learner is
  // turned away at the rules read, hence the text for the configuration and not the one for the
  // report.
  test::installSettingsSampleData(backend);
  NudgeSettingsTab& refused = openTab("bruno@acme.demo");
  EXPECT_EQ(refused.view(), NudgeSettingsTab::View::Failed);
  EXPECT_EQ(refused.errorLabel().get_text(), "Erro ao carregar dados: Exception: Failed to load nudge configuration");
}

TEST_F(NudgeTabTest, ServiceFailuresCarryTheReplyOrTheirFixedText) {
  signIn(kManager);
  auto service = sl().get<services::NudgeService>();
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  // Only a 200 counts as a saved configuration: the 201 fails just like the 500 without an error
  // text.
  const std::vector<Case> cases = {
      {"error text", Reply::json(500, NudgeJson{{"error", "Sem permissão"}}), "Sem permissão"},
      {"no error", Reply::json(500, NudgeJson::object()), "Failed to update nudge configuration"},
      {"created", Reply::json(201, NudgeJson::object()), "Failed to update nudge configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/api/nudges/config", c.reply);
    // Stays empty when nothing is thrown, so a call that wrongly succeeds fails the comparison
    // below.
    std::string shown;
    try {
      test::await(service->updateNudgeConfig(NudgeJson::object()));
    } catch (const std::exception& e) {
      shown = services::NudgeService::displayText(e);
    }
    EXPECT_EQ(shown, "Exception: " + c.message);
  }
  // An empty interval list is a real choice and is not replaced by a default, whereas the absent
  // escalation flag reads as true.
  backend.on("GET", "/api/nudges/config", Reply::json(200, NudgeJson{{"reminderIntervals", NudgeJson::array()}}));
  NudgeConfigModel rules = test::await(service->getNudgeConfig());
  EXPECT_TRUE(rules.reminderIntervals().empty());
  EXPECT_TRUE(rules.escalateToManagerOnOverdue());
  // The rules are stricter than the report rows: a string where a bool belongs throws here, while
  // readRow would fall back to its default.
  backend.on("GET", "/api/nudges/config", Reply::json(200, NudgeJson{{"enableWhatsAppReminders", "yes"}}));
  EXPECT_ANY_THROW(test::await(service->getNudgeConfig()));
}

}  // namespace
}  // namespace quorlen::app
