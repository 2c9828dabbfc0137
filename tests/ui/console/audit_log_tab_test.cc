/*
 * Checks the audit log tab: its formatting rules as plain functions, then its list, filters,
 * paging, chain verification, CSV export and details against a fake backend. A test sets the
 * backend's replies, opens the tab as a manager, waits until the list leaves its loading state,
 * and compares the query strings sent and the texts shown. Replies are swapped in the middle of a
 * test to steer the next read, so each swap has to follow the arrival of the request meant for the
 * old reply. The last two tests use the sample data instead of canned replies.
 */
#include "app/console/audit_log_tab.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/messenger/messenger.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data_settings.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using AuditJson = nlohmann::ordered_json;
using test::Reply;

// The page numbers and the total are taken as given and need not agree with the records, so a test
// can claim page 3 of 5 with two rows.
AuditJson auditPage(const std::vector<AuditJson>& logs, int page, int totalPages, int total) {
  return AuditJson{{"logs", logs}, {"total", total}, {"page", page}, {"totalPages", totalPages}};
}

// Searches depth first, starting with the widget itself, and returns the first match, or null if
// there is none.
Gtk::Widget* widgetNamed(Gtk::Widget& from, const std::string& name) {
  if (from.get_name() == name) return &from;
  if (auto* container = dynamic_cast<Gtk::Container*>(&from)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = widgetNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

// Leaves out hashes, dates and the target, so the tab has to cope with records that lack them.
AuditJson auditRecord(const std::string& action, const std::string& email) {
  return AuditJson{{"action", action}, {"actorEmail", email}, {"actorRole", "manager"}};
}

class AuditLogTabTest : public ConsoleTest {
 protected:
  // An empty company id makes the tab read the signed-in manager's own company, company-acme in
  // the queries below.
  AuditLogTab& openTab(std::string companyId = "") {
    signIn(kManager);
    AuditLogTab& tab = show(std::make_unique<AuditLogTab>(std::move(companyId)));
    return tab;
  }
  // Returns true for a failed read as well, so callers check the state or the rows afterwards.
  // After a click it relies on the tab entering Loading at once; otherwise it would return
  // immediately with the old state.
  bool settled(AuditLogTab& tab) {
    return test::pumpUntil([&] { return tab.listState() != AuditLogTab::ListState::Loading; });
  }
  // The path is compared whole, so verify and export requests are not counted as reads of the
  // list.
  std::vector<std::string> auditQueries() const {
    std::vector<std::string> queries;
    for (const auto& request : backend.requests()) {
      if (request.path == "/api/audit-logs") queries.push_back(request.query);
    }
    return queries;
  }
  // Read as binary so that line ends are compared exactly as written.
  static std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  test::TempDir saved;
};

TEST(AuditLogRules, ColoursHashesDatesAndCounts) {
  struct ColourCase {
    const char* action;
    const char* colour;
  };
  // The match is case-sensitive: "delete_user" gets the same fallback colour as an unknown action.
  for (const ColourCase& c : std::vector<ColourCase>{{"CREATE_USER", "#00E676"},
                                                     {"UPDATE_COMPANY_LIMITS", "#2979FF"},
                                                     {"UPDATE_USER_ROLE", "#2979FF"},
                                                     {"DELETE_USER", "#FF1744"},
                                                     {"ISSUE_CERTIFICATE", "#FFD600"},
                                                     {"PUBLISH_TRACK", "#B388FF"},
                                                     {"UNKNOWN", "#B388FF"},
                                                     // The first rule that matches wins.
                                                     {"CREATE_AND_DELETE", "#00E676"},
                                                     {"delete_user", "#B388FF"}}) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(AuditLogTab::actionColor(c.action), c.colour);
  }
  const std::string full(64, 'a');
  struct HashCase {
    std::string hash;
    std::string shown;
  };
  // Up to 16 characters are shown whole. At 17 the first eight and the last eight are kept around
  // three dots, which here drops just the "8" in the middle.
  for (const HashCase& c : std::vector<HashCase>{{"", ""},
                                                 {"0123456789abcdef", "0123456789abcdef"},
                                                 {"0123456789abcdefX", "01234567...9abcdefX"},
                                                 {"12345678" + full + "87654321", "12345678...87654321"}}) {
    SCOPED_TRACE(c.hash);
    EXPECT_EQ(AuditLogTab::shortHash(c.hash), c.shown);
  }
  // localDate() converts to the local zone, so the zone is fixed for the expected times to hold on
  // any machine; tzset() makes the C library read the new value.
  g_setenv("TZ", "UTC", TRUE);
  tzset();
  EXPECT_EQ(AuditLogTab::localDate("2024-03-05T09:07:02Z"), "05/03/2024 09:07:02");
  // 09:07:02 at two hours ahead of UTC is 07:07:02 in UTC, and the fraction of a second is
  // dropped.
  EXPECT_EQ(AuditLogTab::localDate("2024-03-05T09:07:02.123+02:00"), "05/03/2024 07:07:02");
  // Without a zone: UTC, as the backend writes it, not shown raw.
  EXPECT_EQ(AuditLogTab::localDate("2024-03-05T09:07:02"), "05/03/2024 09:07:02");
  // Text that is no date comes back unchanged.
  EXPECT_EQ(AuditLogTab::localDate("ontem"), "ontem");
  EXPECT_EQ(AuditLogTab::localDate(""), "");

  struct CountCase {
    const char* csv;
    std::int64_t count;
  };
  // The header line is not counted, nor are lines of nothing but white space. The third case has
  // the header, "1,2", a space, an empty line and "3,4", which gives 2; the last line counts even
  // without a line end.
  for (const CountCase& c :
       std::vector<CountCase>{{"", 0}, {"a,b\n", 0}, {"a,b\r\n1,2\r\n \r\n\n3,4", 2}, {"a,b\n\t\n1,2\n", 1}}) {
    SCOPED_TRACE(c.csv);
    EXPECT_EQ(AuditLogTab::csvRecordCount(c.csv), c.count);
  }
  EXPECT_TRUE(AuditLogTab::exportFileName().starts_with("trilha_auditoria_"));
  // The date in the name changes daily, so only the prefix and the length are compared.
  EXPECT_EQ(AuditLogTab::exportFileName().size(), std::string("trilha_auditoria_2024-03-05.csv").size());
}

TEST_F(AuditLogTabTest, FiltersReadPageOneAndTheEmailIsTrimmed) {
  // The reply claims page 3 although page 1 was asked for, which shows that the tab takes its page
  // from the reply. The empty second record brings out the fallbacks for action, author and
  // address.
  backend.on("GET", "/api/audit-logs",
             Reply::json(200, auditPage({auditRecord("CREATE_USER", "a@x.com"), AuditJson::object()}, 3, 5, 70)));
  AuditLogTab& tab = openTab();
  ASSERT_TRUE(settled(tab));
  ASSERT_EQ(auditQueries().size(), 1u);
  EXPECT_EQ(auditQueries()[0], "page=1&limit=15&companyId=company-acme");
  EXPECT_EQ(tab.currentPage(), 3);
  EXPECT_TRUE(tab.pagination().get_visible());
  EXPECT_EQ(tab.pageLabel().get_text(), "Página 3 de 5");
  EXPECT_TRUE(shows(tab.listArea(), "UNKNOWN"));
  EXPECT_TRUE(shows(tab.listArea(), "👤 system (system)   🌐 N/A"));

  // Choosing an action reads again at once and goes back to page 1, although the tab stands on
  // page 3.
  tab.actionFilter().set_active_id("DELETE_USER");
  ASSERT_TRUE(test::pumpUntil([&] { return auditQueries().size() == 2; }));
  EXPECT_EQ(auditQueries()[1], "page=1&limit=15&companyId=company-acme&action=DELETE_USER");
  ASSERT_TRUE(settled(tab));

  tab.emailField().set_text(" a+b@x.com ");
  // Typing alone sends nothing; Enter does. The spaces around the address are trimmed, and "+" and
  // "@" are percent-encoded, since a bare "+" in a query may be read as a space.
  tab.emailField().activate();
  ASSERT_TRUE(test::pumpUntil([&] { return auditQueries().size() == 3; }));
  EXPECT_EQ(auditQueries()[2], "page=1&limit=15&companyId=company-acme&action=DELETE_USER&actorEmail=a%2Bb%40x.com");
  ASSERT_TRUE(settled(tab));

  tab.actionFilter().set_active_id("ALL");
  tab.emailField().set_text("   ");
  ASSERT_TRUE(test::pumpUntil([&] { return auditQueries().size() == 4; }));
  ASSERT_TRUE(settled(tab));
  // Refresh keeps the current page, 3 from the last reply, where a filter change starts over.
  // Neither "ALL" nor a blank address adds a parameter to the query.
  tab.refreshButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return auditQueries().size() == 5; }));
  EXPECT_EQ(auditQueries()[4], "page=3&limit=15&companyId=company-acme");
}

TEST_F(AuditLogTabTest, OnlyTheNewestReadIsShownAndAFailureOffersARetry) {
  backend.on("GET", "/api/audit-logs", Reply::never());
  AuditLogTab& tab = openTab("company-x");
  // The first read has to reach the backend before the reply is swapped below, or it would get the
  // new reply instead of being held.
  ASSERT_TRUE(test::pumpUntil([&] { return auditQueries().size() == 1; }));
  backend.on("GET", "/api/audit-logs", Reply::json(200, auditPage({auditRecord("DELETE_USER", "d@x.com")}, 1, 1, 1)));
  tab.actionFilter().set_active_id("DELETE_USER");
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(auditQueries()[1], "page=1&limit=15&companyId=company-x&action=DELETE_USER");
  // The "ALL" read answers late: it must not replace the filtered page.
  backend.answerHeld(Reply::json(200, auditPage({auditRecord("CREATE_USER", "c@x.com")}, 1, 1, 1)));
  backend.roundTrip();
  test::pumpPending();
  ASSERT_EQ(tab.logs().size(), 1u);
  EXPECT_EQ(tab.logs()[0]["action"], "DELETE_USER");
  EXPECT_FALSE(tab.pagination().get_visible());

  backend.on("GET", "/api/audit-logs", Reply::json(500, AuditJson{{"error", "boom"}}));
  tab.refreshButton().clicked();
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(tab.listState(), AuditLogTab::ListState::Failed);
  EXPECT_TRUE(shows(tab.listArea(), "Falha ao carregar registros de auditoria."));
  // A failed read must not look like an empty trail.
  EXPECT_FALSE(shows(tab.listArea(), "Nenhum registro de auditoria encontrado"));

  backend.on("GET", "/api/audit-logs", Reply::json(200, auditPage({}, 1, 1, 0)));
  // Without this flag, a missing retry button would surface only as a wrong text further down.
  bool retried = false;
  for (Gtk::Widget* child : tab.listArea().get_children()) {
    if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == "Tentar Novamente") {
      button->clicked();
      retried = true;
    }
  }
  ASSERT_TRUE(retried);
  ASSERT_TRUE(settled(tab));
  EXPECT_TRUE(shows(tab.listArea(), "Nenhum registro de auditoria encontrado"));
}

TEST_F(AuditLogTabTest, AFailedVerificationKeepsTheLastVerdict) {
  backend.on("GET", "/api/audit-logs", Reply::json(200, auditPage({}, 1, 1, 4)));
  // Answered in this order: an intact chain, a broken one, then a failure. The failure follows the
  // broken verdict, so the tab has to go on showing the chain as not valid.
  backend.onSequence("GET", "/api/audit-logs/verify",
                     {Reply::json(200, AuditJson{{"isValid", true}, {"totalLogs", 4}}),
                      Reply::json(200, AuditJson{{"isValid", false}, {"totalLogs", 4}, {"brokenAt", "rec-2"}}),
                      Reply::json(500, AuditJson::object())});
  AuditLogTab& tab = openTab();
  ASSERT_TRUE(settled(tab));

  tab.verifyButton().clicked();
  ASSERT_TRUE(snackShows("Cadeia SHA-256 Íntegra! Todos os 4 registros conferem."));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::green);
  EXPECT_TRUE(tab.chainShownValid());
  // Cleared so that the next wait sees the message of the next check and not this one.
  shell->messenger().clearSnackBars();

  tab.verifyButton().clicked();
  ASSERT_TRUE(snackShows("Alerta: Quebra de integridade detectada no registro rec-2."));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  EXPECT_FALSE(tab.chainShownValid());
  shell->messenger().clearSnackBars();

  tab.verifyButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.verifyFailed(); }));
  EXPECT_FALSE(tab.chainShownValid());
  // A failed check is reported in the header, and the button is enabled again for another try.
  EXPECT_TRUE(shows(tab.header(), "Falha ao verificar a integridade."));
  EXPECT_TRUE(tab.verifyButton().get_sensitive());
  for (const auto& request : backend.requests()) {
    if (request.path == "/api/audit-logs/verify") {
      EXPECT_EQ(request.query, "companyId=company-acme");
    }
  }
}

TEST_F(AuditLogTabTest, TheExportNeutralisesFormulasAndCountsOnlyFilledLines) {
  backend.on("GET", "/api/audit-logs", Reply::json(200, auditPage({}, 1, 1, 0)));
  // Holds one cell starting with "=", one quoted cell starting with "-", and two blank lines, one
  // of them with spaces.
  const std::string csv = "acao,autor\n=HYPERLINK(\"http://x\"),a@x.com\n\n  \nCREATE_USER,\"-b\"\n";
  backend.on("GET", "/api/audit-logs/export", Reply::bytes(200, csv, "text/csv"));
  AuditLogTab& tab = openTab();
  ASSERT_TRUE(settled(tab));

  // A declined dialog shows nothing.
  chooser->queueCancel();
  tab.exportButton().clicked();
  // Waits for the button as well, since it becomes active again only when the cancelled export has
  // ended.
  ASSERT_TRUE(
      test::pumpUntil([&] { return chooser->saveRequests().size() == 1 && tab.exportButton().get_sensitive(); }));
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
  EXPECT_EQ(chooser->saveRequests()[0].title, "Exportar CSV (LGPD)");
  EXPECT_EQ(chooser->saveRequests()[0].suggestedName, AuditLogTab::exportFileName());

  const std::filesystem::path target = saved.path() / "trilha.csv";
  chooser->queueAnswer(target);
  tab.exportButton().clicked();
  ASSERT_TRUE(snackShows("Relatório CSV para Compliance LGPD exportado com sucesso (2 registros)."));
  // An apostrophe is put before each cell that a spreadsheet would take for a formula, inside the
  // quotes when the cell is quoted. The blank lines stay in the file although the message counts
  // just two records.
  EXPECT_EQ(fileText(target), "acao,autor\n'=HYPERLINK(\"http://x\"),a@x.com\n\n  \nCREATE_USER,\"'-b\"\n");
  shell->messenger().clearSnackBars();

  backend.on("GET", "/api/audit-logs/export", Reply::json(403, AuditJson{{"error", "denied"}}));
  tab.exportButton().clicked();
  ASSERT_TRUE(snackShows("Falha ao exportar relatório CSV."));
  // Still two: the save dialog opens only after the report has been fetched, so a refused export
  // asks for no file.
  EXPECT_EQ(chooser->saveRequests().size(), 2u);
}

TEST_F(AuditLogTabTest, TheDetailsShowWholeHashesAndTheAuthorsFallbacks) {
  const std::string hash(64, 'f');
  // Has no author, so the details fall back to "system" for both the address and the role.
  AuditJson record = {{"action", "UPDATE_USER_ROLE"},
                      {"hash", hash},
                      {"previousHash", "abc"},
                      {"details", {{"role", "manager"}, {"count", 2}}},
                      {"targetResource", {{"resourceType", "User"}, {"resourceId", "u-1"}}}};
  backend.on("GET", "/api/audit-logs", Reply::json(200, auditPage({record}, 1, 1, 1)));
  AuditLogTab& tab = openTab();
  ASSERT_TRUE(settled(tab));
  EXPECT_TRUE(shows(tab.listArea(), "ffffffff...ffffffff"));
  tab.openDetails(0);
  Gtk::Widget* details = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    // Searches from the window, as the details need not sit inside the tab, and repeats the search
    // until they have been built.
    details = widgetNamed(window, "audit-details");
    return details != nullptr;
  }));
  EXPECT_TRUE(shows(*details, "system (system)"));
  EXPECT_TRUE(shows(*details, "User: u-1"));
  // The details object is written as one "key: value" line per entry, in the order received.
  EXPECT_TRUE(shows(*details, "role: manager\ncount: 2"));
  EXPECT_TRUE(shows(*details, hash));
  EXPECT_TRUE(shows(*details, "N/A"));
}

TEST_F(AuditLogTabTest, ALearnerIsRefusedAndSeesTheFailure) {
  test::installSettingsSampleData(backend);
  signIn("bruno@acme.demo");
  // Built directly because openTab() would sign the manager in over the learner.
  AuditLogTab& tab = show(std::make_unique<AuditLogTab>());
  ASSERT_TRUE(settled(tab));
  EXPECT_EQ(tab.listState(), AuditLogTab::ListState::Failed);
  EXPECT_TRUE(shows(tab.listArea(), "Falha ao carregar registros de auditoria."));
  // The read did go out, so the refusal came from the backend and not from a check in the tab.
  ASSERT_FALSE(auditQueries().empty());
}

TEST_F(AuditLogTabTest, TheDemoTrailPagesAndVerifies) {
  test::installSettingsSampleData(backend);
  AuditLogTab& tab = openTab();
  ASSERT_TRUE(settled(tab));
  // A full first page: 15 is the limit sent with each read.
  ASSERT_EQ(tab.logs().size(), 15u);
  EXPECT_EQ(tab.totalPages(), 2);
  EXPECT_TRUE(tab.pagination().get_visible());
  EXPECT_FALSE(tab.previousButton().get_sensitive());
  tab.nextButton().clicked();
  // Both conditions are needed: the state is already Shown for page 1, and the page number alone
  // would not prove that the new rows are in place.
  ASSERT_TRUE(
      test::pumpUntil([&] { return tab.listState() == AuditLogTab::ListState::Shown && tab.currentPage() == 2; }));
  EXPECT_FALSE(tab.nextButton().get_sensitive());
  tab.verifyButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
  // Only the start is compared, because the number of records in the sample trail is not fixed
  // here.
  EXPECT_TRUE(shell->messenger().currentText().starts_with("Cadeia SHA-256 Íntegra! Todos os "))
      << shell->messenger().currentText();
}

}  // namespace
}  // namespace quorlen::app
