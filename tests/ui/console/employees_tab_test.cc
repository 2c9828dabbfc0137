/*
 * Drives the employees tab inside a real management screen, over a fake backend that answers and
 * records requests. A test sets the replies, opens the console, clicks what a user would click,
 * and then checks the widgets, the listed ids and the requests sent. The tab rebuilds its rows
 * some time after a change, so a test waits for the pending refresh to end and asks for rows again
 * instead of keeping a pointer across a rebuild. Several tests close the console while a request
 * or a dialog is still open, to pin down what may happen after the tab is gone.
 */
#include "app/console/employees_tab.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/popover.h>

#include "app/console/employee_row.h"
#include "app/console_content/skill_gap_provider.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/navigation/route_settings.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::ordered_json;

// The console on its employees tab, over lists the test sets.
class EmployeesTabTest : public ConsoleTest {
 protected:
  EmployeesTabTest() {
    scope->registerFactory<SkillGapProvider>([] { return sl().get<SkillGapProvider>(); });
  }

  // A later reply for the same route replaces the former one, so a test can call this and then
  // override a single list, or call it again to turn a failure into a success. The departments and
  // regions are fixed: their cards read 2 and 1.
  void answerPeople(const Json& employees, const Json& training = Json::array()) {
    backend.on("GET", "/auth/company/users", Reply::json(200, employees));
    backend.on("GET", "/analytics/training", Reply::json(200, training));
    backend.on("GET", "/api/b2b/company/departments", Reply::json(200, Json::array({"Vendas", "RH"})));
    backend.on("GET", "/api/b2b/company/regions", Reply::json(200, Json::array({"Sul"})));
  }

  // Has to run after the sign-in and before the screen is built, so that the first build already
  // sees the flag.
  static void setTraining(bool training) {
    Json map = {{"app_name", "Acme Academy"}, {"model", "b2b"}, {"enable_training_progress", training}};
    sl().get<services::AuthService>()->configNotifier().setValue(AppConfig::fromMap(map));
  }

  // `loads`: full loads ended by then (a second console in one test).
  EmployeesTab& openTab(bool training = true, int loads = 1) {
    // Signs in just for the first console of a test; a second one goes on with the same session.
    if (loads == 1) signIn(kManager);
    setTraining(training);
    auto page = std::make_unique<ManagementScreen>(std::string("tabEmployees"));
    // Taken before the page moves into the navigator, which owns it from then on. The reference
    // holds until that page is popped.
    ManagementScreen& screen = *page;
    ui::RouteSettings settings;
    settings.name = "ManagementScreen";
    shell->navigator().push(std::move(page), std::move(settings));
    EXPECT_TRUE(settle(screen, loads)) << logs.joined();
    auto* tab = dynamic_cast<EmployeesTab*>(screen.desktopViews().at("tabEmployees"));
    EXPECT_TRUE(tab);
    // The end of the load is not the end of the layout: without this wait a test could read rows
    // that are about to be replaced.
    settleTab(*tab);
    return *tab;
  }

  // To be called after a change to the filters or the lists and before reading `listed`. A row may
  // still be missing afterwards, which is why tests also wait for `rowAt` to give one.
  static bool settleTab(EmployeesTab& tab) {
    return test::pumpUntil([&] { return !tab.refreshPending(); });
  }

  // The ids in the order shown, after the search and the role filter.
  static std::vector<std::string> listedIds(const EmployeesTab& tab) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < tab.listed().size(); ++i) ids.push_back(EmployeeRow::idOf(tab.listedEmployee(i)));
    return ids;
  }

  // Clicks a row's menu entry by its key.
  static void chooseMenu(EmployeeRow& row, const std::string& key) {
    // The popover is attached to the menu button and is not among the row's children, so the
    // search has to start from it.
    Gtk::Popover* popover = row.menuButton().get_popover();
    // ASSERT_TRUE returns from the function it stands in, which must return void. It ends this
    // helper but not the calling test.
    ASSERT_TRUE(popover);
    Gtk::Button* found = nullptr;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_name() == key) found = b;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) walk(*child);
      }
    };
    walk(*popover);
    ASSERT_TRUE(found) << key;
    // Emits the click directly; the popover does not have to be open.
    found->clicked();
  }

  // The button labelled `text` in the modal on top.
  Gtk::Button* modalButton(const std::string& text) {
    ui::OverlayHost* host = shell.get();
    // With no modal up the answer is null, so a caller can poll this until the dialog has
    // appeared.
    if (!host->topContent()) return nullptr;
    Gtk::Button* found = nullptr;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == text) found = b;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) walk(*child);
      }
    };
    walk(*host->topContent());
    return found;
  }

  // Compares the path as it was sent: an id of "a/b" has to be asked for as "a%2Fb". The result
  // holds copies and does not change when more requests come in.
  std::vector<test::RecordedRequest> requestsFor(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& r : backend.requests()) {
      if (r.method == method && r.path == path) out.push_back(r);
    }
    return out;
  }
};

// The roles cover the spellings that matter: one exact "manager", one "Manager", and one person
// with no role. Each e-mail contains a "b", which the search test relies on.
const Json kFivePeople = Json::array({
    {{"_id", "1"},
     {"fullName", "Ana"},
     {"username", "ana"},
     {"email", "a@b.co"},
     {"role", "user"},
     {"department", "Vendas"}},
    {{"_id", "2"}, {"fullName", "Bruno"}, {"email", "b@b.co"}, {"role", "manager"}},
    {{"_id", "3"}, {"fullName", "Caio"}, {"email", "c@b.co"}, {"role", "Manager"}},
    {{"_id", "4"}, {"fullName", "Dora"}, {"email", "d@b.co"}, {"role", "admin"}},
    {{"_id", "5"}, {"fullName", "Eva"}, {"email", "e@b.co"}},
});

TEST_F(EmployeesTabTest, AFailedReadShowsTheFailureAndItsRetryNeverZerosOrTheEmptyText) {
  struct Case {
    const char* name;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"server error", Reply::json(500, Json{{"error", "boom"}})},
      {"a learner's token refused", Reply::json(403, Json{{"error", "Acesso restrito a gestores."}})},
  };
  // Passed to `openTab`: 1 signs in and waits for the first load, 2 keeps the session and waits
  // for the second.
  int loads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerPeople(kFivePeople);
    // Overrides the people alone. The other lists still succeed, so the failure shown is that of
    // this one read.
    backend.on("GET", "/auth/company/users", c.reply);
    EmployeesTab& tab = openTab(true, ++loads);
    // The tab lays itself out again on an idle after the failed load.
    ASSERT_TRUE(test::pumpUntil([&] {
      return shows(tab, "Não foi possível carregar. Atualize para tentar novamente.") && !tab.emptyText().get_visible();
    }));
    // Containers show their children whole (the console does when it adds a
    // view): the empty text still follows the failed load.
    tab.show_all();
    EXPECT_FALSE(tab.emptyText().get_visible());
    const std::vector<std::string> shown = textsIn(tab);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Nenhum colaborador encontrado."), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "0"), 0) << "no figure stands for a failed read";
    EXPECT_TRUE(tab.listed().empty());

    answerPeople(kFivePeople);
    Gtk::Button* retry = nullptr;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == "Tentar Novamente") retry = b;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : box->get_children()) walk(*child);
      }
    };
    walk(tab.cardsArea());
    ASSERT_TRUE(retry);
    // Counted after the console's own load, so the one extra request is the retry's.
    const std::size_t before = requestsTo("GET", "/auth/company/users");
    retry->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return tab.listed().size() == 5 && !tab.refreshPending(); }));
    EXPECT_EQ(requestsTo("GET", "/auth/company/users"), before + 1);
    EXPECT_TRUE(shows(tab.cardsArea(), "5"));
    EXPECT_FALSE(shows(tab, "Não foi possível carregar. Atualize para tentar novamente."));
    // Closes this console; the next case opens a new one over the same session.
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(EmployeesTabTest, CardsFiltersAndOrderFollowTheListsAndSurviveNotifications) {
  // Persons 1 and 5 have entries, hence "2 / 5" active. Completions are 2: the 0.95 of person 1
  // and the flagged entry of person 5. The third entry has a rate of 1.0, but its false flag keeps
  // it out.
  answerPeople(kFivePeople, Json::array({{{"userId", "1"}, {"completionRate", 0.95}},
                                         {{"userId", "5"}, {"isFullyCompleted", true}},
                                         {{"userId", "5"}, {"isFullyCompleted", false}, {"completionRate", 1.0}}}));
  EmployeesTab& tab = openTab();
  // Total, Managers (exact "manager"), Ativos, Conclusões, Setores, Regiões.
  for (const char* figure : {"5", "1", "2 / 5", "2", "2", "1"}) EXPECT_TRUE(shows(tab.cardsArea(), figure)) << figure;
  // The expected count is computed from the width the tab really got, so the check does not depend
  // on one window size.
  EXPECT_EQ(tab.cardColumns(), EmployeeDirectory::columnsFor(tab.get_allocated_width() - 32, true));
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"1", "2", "3", "4", "5"}));

  tab.roleChip(EmployeeRoleFilter::Managers).clicked();
  // The text is trimmed and its case ignored for the search: taken literally, "  B  " would match
  // nobody. The field itself keeps the spaces, as checked below.
  tab.searchField().set_text("  B  ");
  ASSERT_TRUE(settleTab(tab));
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"2", "3"})) << "every e-mail holds b; Manager counts";

  // A removal elsewhere notifies: the choices stay.
  backend.on("GET", "/auth/company/users", Reply::json(200, Json::array({kFivePeople[1], kFivePeople[3]})));
  // Leaves Bruno and Dora. Dora is an admin, so the managers filter, still set, lists Bruno alone.
  test::await(provider().fetchEmployees());
  ASSERT_TRUE(settleTab(tab));
  EXPECT_EQ(tab.searchField().get_text(), "  B  ");
  EXPECT_EQ(listedIds(tab), (std::vector<std::string>{"2"}));

  // A search without hits over a list that did load is the case for the empty text, unlike the
  // failed read tested above.
  tab.searchField().set_text("zzz");
  ASSERT_TRUE(settleTab(tab));
  EXPECT_TRUE(tab.emptyText().get_visible());
  EXPECT_EQ(tab.emptyText().get_text(), "Nenhum colaborador encontrado.");
}

TEST_F(EmployeesTabTest, InfoPanelsPinOneAtATime) {
  answerPeople(kFivePeople);
  EmployeesTab& tab = openTab();
  Gtk::Button* active = tab.statInfo("Ativos");
  Gtk::Button* completions = tab.statInfo("Conclusões");
  ASSERT_TRUE(active && completions);
  // This card has no info button, and asking for one gives null.
  EXPECT_FALSE(tab.statInfo("Total"));
  active->clicked();
  EXPECT_TRUE(tab.statPanel("Ativos")->get_visible());
  // Pinning a second panel closes the first; clicking the pinned one again, as below, closes it
  // and leaves none open.
  completions->clicked();
  EXPECT_FALSE(tab.statPanel("Ativos")->get_visible());
  EXPECT_TRUE(tab.statPanel("Conclusões")->get_visible());
  EXPECT_EQ(tab.pinnedStat(), std::optional<std::string>("Conclusões"));
  completions->clicked();
  EXPECT_FALSE(tab.statPanel("Conclusões")->get_visible());
}

TEST_F(EmployeesTabTest, WithoutTrainingRowsNeitherExpandNorShowProgress) {
  // There is a training entry for the first row, so the missing badge comes from the flag and not
  // from a lack of data.
  answerPeople(kFivePeople, Json::array({{{"userId", "1"}, {"completionRate", 0.95}}}));
  EmployeesTab& tab = openTab(false);
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) != nullptr; }));
  EmployeeRow& row = *tab.rowAt(0);
  EXPECT_EQ(row.toggle(), nullptr);
  EXPECT_FALSE(shows(row, "1 / 1 Concluídos"));
  // The cards about training go with the flag, while the one for departments stays.
  EXPECT_FALSE(shows(tab.cardsArea(), "Ativos"));
  EXPECT_TRUE(shows(tab.cardsArea(), "Setores"));
}

TEST_F(EmployeesTabTest, RoleChangeSendsOnlyTheRoleAndReportsTheAnswer) {
  answerPeople(Json::array({{{"_id", "1"}, {"fullName", "Ana"}, {"email", "a@b.co"}, {"role", "user"}},
                            {{"_id", "9"}, {"fullName", "Ops"}, {"email", "o@b.co"}, {"role", "admin"}}}));
  backend.on("PUT", "/api/b2b/employees/1", Reply::json(200, Json{{"user", "ok"}}));
  backend.on("PUT", "/api/b2b/employees/9", Reply::json(403, Json{{"error", "no"}}));
  EmployeesTab& tab = openTab();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(1) != nullptr; }));
  chooseMenu(*tab.rowAt(0), "change_role");
  ASSERT_TRUE(snackShows("Cargo de Ana atualizado para MANAGER!"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::Color(0xFFE040FB));
  auto sent = requestsFor("PUT", "/api/b2b/employees/1");
  ASSERT_EQ(sent.size(), 1u);
  // Compares the whole object: one more field in the body would fail, and would risk overwriting
  // the person's other data.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"role", "manager"}}));
  // The request is authorised by the session's token and carries no tenant key.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer demo-token-b2b-mgr");
  EXPECT_FALSE(sent[0].header("x-api-key").has_value());
  ASSERT_TRUE(settleTab(tab));
  EXPECT_EQ(provider().employees()[0]["role"], "manager");

  // The first change rebuilt the rows, so the second row is waited for and fetched anew.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(1) != nullptr; }));
  // Removes the success message, so that the next check can be met only by the answer to the
  // second request.
  shell->messenger().clearSnackBars();
  chooseMenu(*tab.rowAt(1), "change_role");
  ASSERT_TRUE(snackShows("Erro ao atualizar colaborador."));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  // The refused change leaves the local list as it was.
  EXPECT_EQ(provider().employees()[1]["role"], "admin");
}

// The last removal is confirmed after the console went: it is still sent,
// and nothing is said on the gone tab.
TEST_F(EmployeesTabTest, RemovalEncodesTheIdSaysWhetherItWorkedAndOutlivesTheTab) {
  answerPeople(Json::array({{{"_id", "a/b"}, {"fullName", "Ana"}, {"email", "a@b.co"}},
                            {{"_id", "z"}, {"fullName", "Zé"}, {"email", "z@b.co"}}}));
  // The route hands the handler the decoded id, "a/b", while the recorded path keeps "a%2Fb".
  // Ana's removal succeeds and the other one fails.
  backend.onHandler("DELETE", "/api/b2b/employees/:id", [](const test::RecordedRequest& r) {
    return r.params.at("id") == "a/b" ? Reply::json(200, Json{{"message", "ok"}})
                                      : Reply::json(500, Json{{"error", "boom"}});
  });
  EmployeesTab& tab = openTab();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(1) != nullptr; }));

  chooseMenu(*tab.rowAt(0), "remove");
  Gtk::Button* confirm = nullptr;
  // The dialog appears some time after the menu click; the lambda keeps the button as soon as it
  // is found.
  ASSERT_TRUE(test::pumpUntil([&] { return (confirm = modalButton("Remover")) != nullptr; }));
  confirm->clicked();
  ASSERT_TRUE(snackShows("Ana foi removido com sucesso."));
  EXPECT_EQ(requestsFor("DELETE", "/api/b2b/employees/a%2Fb").size(), 1u);
  ASSERT_TRUE(
      test::pumpUntil([&] { return !tab.refreshPending() && listedIds(tab) == std::vector<std::string>{"z"}; }));

  shell->messenger().clearSnackBars();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) != nullptr && !tab.refreshPending(); }));
  chooseMenu(*tab.rowAt(0), "remove");
  ASSERT_TRUE(test::pumpUntil([&] { return (confirm = modalButton("Remover")) != nullptr; }));
  confirm->clicked();
  ASSERT_TRUE(snackShows("Erro ao atualizar colaborador."));
  // After a failed removal the person is still listed.
  EXPECT_EQ(listedIds(tab), std::vector<std::string>{"z"});

  shell->messenger().clearSnackBars();
  chooseMenu(*tab.rowAt(0), "remove");
  ASSERT_TRUE(test::pumpUntil([&] { return (confirm = modalButton("Remover")) != nullptr; }));
  // The dialog belongs to the shell's overlay and not to the console page, so its button can still
  // be clicked once the page has been popped.
  shell->navigator().pop();
  test::pumpPending();
  confirm->clicked();
  // The second request for this id: the first was the failed removal above.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsFor("DELETE", "/api/b2b/employees/z").size() == 2; }));
  // Lets the answer come back before the check; otherwise the silence could just mean that nothing
  // had arrived yet.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(EmployeesTabTest, CopiedEmailIsExactAndAClosedTabShowsNothing) {
  answerPeople(Json::array({{{"_id", "1"}, {"fullName", "Ana"}, {"email", "a@b.co"}}}));
  // The backend holds this request unanswered until `answerHeld`, so the tab can be closed while
  // the change is under way.
  backend.on("PUT", "/api/b2b/employees/1", Reply::never());
  EmployeesTab& tab = openTab();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) != nullptr; }));
  chooseMenu(*tab.rowAt(0), "copy_email");
  // The desktop clipboard itself.
  EXPECT_EQ(test::await(sl().get<services::ClipboardService>()->getText()), std::optional<std::string>("a@b.co"));
  ASSERT_TRUE(snackShows("E-mail a@b.co copiado para a área de transferência!"));
  shell->messenger().clearSnackBars();

  chooseMenu(*tab.rowAt(0), "change_role");
  // The request must have reached the backend before the page goes, or there would be nothing held
  // to answer.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsFor("PUT", "/api/b2b/employees/1").size() == 1; }));
  shell->navigator().pop();
  test::pumpPending();
  backend.answerHeld(Reply::json(200, Json{{"user", "ok"}}));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(EmployeesTabTest, AnExpandedRowAsksForItsPlanOnceAndTellsFailureFromNoPlan) {
  answerPeople(Json::array({{{"_id", "a/b"}, {"fullName", "Ana"}, {"email", "a@b.co"}}}));
  // The path is what the client sends and the log records; the route below is the pattern by which
  // the backend matches it.
  const std::string planPath = "/api/b2b/analytics/skill-gap/collaborator/a%2Fb";
  const std::string planRoute = "/api/b2b/analytics/skill-gap/collaborator/:id";
  backend.on("GET", planRoute, Reply::json(500, Json{{"error", "boom"}}));
  EmployeesTab& tab = openTab();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) != nullptr; }));
  ASSERT_TRUE(tab.rowAt(0)->toggle());
  static_cast<Gtk::Button*>(tab.rowAt(0)->toggle())->clicked();
  // The row is looked up again at each turn, since expanding rebuilds the list and `rowAt` can be
  // null in between.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) && shows(*tab.rowAt(0), "Erro ao carregar PDI: HTTP 500"); }))
      << logs.joined();
  auto asked = requestsFor("GET", planPath);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].header("Authorization"), "Bearer demo-token-b2b-mgr");
  EXPECT_FALSE(asked[0].header("x-api-key").has_value());
  EXPECT_FALSE(shows(*tab.rowAt(0), "Sem sugestões de PDI disponíveis."));

  // A rebuild (a keystroke) keeps the answer; the retry asks again.
  tab.searchField().set_text("an");
  ASSERT_TRUE(settleTab(tab));
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) != nullptr; }));
  EXPECT_TRUE(shows(*tab.rowAt(0), "Erro ao carregar PDI: HTTP 500"));
  EXPECT_EQ(requestsFor("GET", planPath).size(), 1u);
  // For the plan a 404 means that there is none, while the 500 above was a failure with its code
  // in the text.
  backend.on("GET", planRoute, Reply::json(404, Json{{"error", "none"}}));
  Gtk::Button* retry = nullptr;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == "Tentar Novamente") retry = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) walk(*child);
    }
  };
  walk(*tab.rowAt(0));
  ASSERT_TRUE(retry);
  retry->clicked();
  ASSERT_TRUE(
      test::pumpUntil([&] { return tab.rowAt(0) && shows(*tab.rowAt(0), "Sem sugestões de PDI disponíveis."); }));
  EXPECT_EQ(requestsFor("GET", planPath).size(), 2u);

  // Collapse and expand: a new card asks anew.
  static_cast<Gtk::Button*>(tab.rowAt(0)->toggle())->clicked();
  // The progress heading is part of the expanded content, so its absence tells that the row has
  // closed. Without this wait the next click could hit the old toggle.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.rowAt(0) && !shows(*tab.rowAt(0), "Progresso de Treinamento:"); }));
  static_cast<Gtk::Button*>(tab.rowAt(0)->toggle())->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsFor("GET", planPath).size() == 3; }));
}

}  // namespace
}  // namespace quorlen::app
