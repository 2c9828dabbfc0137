/*
 * Checks the compliance screens at two levels. Plain tests call the tabs' static functions on
 * literal records and compare texts, dates and row indexes. Fixture tests sign in, open the
 * management screen against a scripted backend and work its real widgets. In those, replies are
 * registered before the action that asks for them, and the main loop is pumped until a visible
 * condition holds, because reads, dialogs and rebuilds finish later than the click. The backend's
 * request log and the file chooser's log then show what was really asked for.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/spinner.h>
#include <nlohmann/json.hpp>

#include "app/console/audit_log_tab.h"
#include "app/console_content/compliance_tab.h"
#include "app/console_content/poa_report_tab.h"
#include "app/console_content/unified_compliance_tab.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/models/poa_report_model.h"
#include "tests/ui/compliance/compliance_console_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;

constexpr const char* kSummary = "/api/b2b/compliance/summary";

// Runs `body` under the time zone `zone`, then puts the former one back.
template <typename F>
void underTimeZone(const char* zone, F body) {
  const char* former = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned. The
  // optional keeps an unset TZ apart from one set to an empty string.
  const std::optional<std::string> saved = former ? std::optional<std::string>(former) : std::nullopt;
  setenv("TZ", zone, 1);
  // The C library keeps its own zone data, and tzset makes it read the changed variable again.
  tzset();
  // A failed ASSERT inside body only returns from the lambda, so the former zone is still restored
  // below.
  body();
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Binary mode keeps CRLF pairs and NUL bytes as they are on disk, so the result can be compared
// with the reply byte for byte. A file that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

PoaReportModel poaRow(const std::string& user, const std::string& title, const std::string& email,
                      std::optional<std::string> department, bool certified) {
  PoaReportModel::Fields fields;
  fields.username = user;
  fields.videoTitle = title;
  fields.email = email;
  fields.department = std::move(department);
  fields.certified = certified;
  return PoaReportModel(fields);
}

TEST(ComplianceCellsTest, TextsOfRecordsFiguresAndFiles) {
  // The rate is a fraction: 0.8567 becomes 85.67 and is rounded to one decimal, 85.7%.
  EXPECT_EQ(ComplianceTab::rateText(0.8567), "85.7%");
  EXPECT_EQ(ComplianceTab::rateText(1), "100.0%");
  EXPECT_EQ(ComplianceTab::rateText(0), "0.0%");
  // Eight characters is the limit: a hash of eight passes whole, and one of nine loses its last
  // character.
  EXPECT_EQ(ComplianceTab::shortHash("12345678"), "12345678");
  EXPECT_EQ(ComplianceTab::shortHash("123456789"), "12345678");
  EXPECT_EQ(ComplianceTab::certificateFileName("9f86d081884c"), "Certificado_9f86d081884c.pdf");
  EXPECT_EQ(ComplianceTab::certificateFileName("-"), "Certificado_-.pdf");
  // Each byte that is not kept becomes one underscore. In "../x" the two dots and the slash give
  // three, after the one that belongs to the prefix. In "a b/é" the slash gives one and é gives
  // two, being two bytes in UTF-8. The lone hyphen above stays.
  EXPECT_EQ(ComplianceTab::certificateFileName("../x"), "Certificado____x.pdf");
  EXPECT_EQ(ComplianceTab::certificateFileName("a b/é"), "Certificado_a_b___.pdf");

  struct Case {
    json record;
    std::string collaborator;
    std::string hash;
    std::optional<std::string> certificate;
  };
  // The cases cover the fallbacks in turn. A missing fullName gives way to username, and a missing
  // or non-text verificationHash to certificateHash. Values of the wrong type count as absent, so
  // the number 7 as a name ends in "N/A". The certificate needs both the status "Concluído" and a
  // non-empty id: the "Atrasado" record has an id and still gets none.
  const std::vector<Case> cases = {
      {{{"fullName", "Ana"}, {"status", "Concluído"}, {"certificateId", "c/1"}, {"verificationHash", "v"}},
       "Ana",
       "v",
       "c/1"},
      {{{"username", "ana"}, {"status", "Concluído"}, {"certificateHash", "h"}}, "ana", "h", std::nullopt},
      {{{"fullName", 7}, {"status", "Atrasado"}, {"certificateId", "c"}}, "N/A", "-", std::nullopt},
      {{{"status", "Concluído"}, {"certificateId", ""}, {"verificationHash", 5}, {"certificateHash", "h"}},
       "N/A",
       "h",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    EXPECT_EQ(ComplianceTab::collaboratorOf(c.record), c.collaborator);
    EXPECT_EQ(ComplianceTab::auditHashOf(c.record), c.hash);
    EXPECT_EQ(ComplianceTab::certificateIdOf(c.record), c.certificate);
  }
  EXPECT_EQ(ComplianceTab::textOr({{"region", json::array()}}, "region", "N/A"), "N/A");

  underTimeZone("America/Sao_Paulo", [] {
    // 02:00 UTC on 1 April is 23:00 on 31 March in São Paulo, three hours behind, so this passes
    // only if the completion date is taken in local time. Unparsable text, a number and a missing
    // field each end in a dash.
    EXPECT_EQ(ComplianceTab::completionDateOf({{"completedAt", "2024-04-01T02:00:00Z"}}), "31/03/2024");
    EXPECT_EQ(ComplianceTab::completionDateOf({{"completedAt", "ontem"}}), "-");
    EXPECT_EQ(ComplianceTab::completionDateOf({{"completedAt", 5}}), "-");
    EXPECT_EQ(ComplianceTab::completionDateOf(json::object()), "-");
  });
}

TEST(PoaReportRowsTest, SearchSectorsAndTexts) {
  // The expected results below are indexes into this list, so the order of the rows matters. Carla
  // has "ana" only in her e-mail, and the name "ÉLIO " ends in a blank while the title "Ética"
  // does not.
  const std::vector<PoaReportModel> rows = {
      poaRow("Ana.Silva", "EPI", "x@acme.demo", "Operações", true),
      poaRow("Bruno", "Banana safety", "b@acme.demo", std::nullopt, false),
      poaRow("Carla", "NR-12", "ana@acme.demo", "Vendas", true),
      poaRow("ÉLIO ", "Ética", "e@acme.demo", "Operações", false),
      poaRow("Dora", "Segurança", "d@acme.demo", "", true),
  };
  // The search keys are worked out once from the rows and handed to filter beside them, so both
  // must come from the same list in the same order.
  const auto keys = PoaReportTab::searchKeysOf(rows);
  struct Case {
    std::string name;
    PoaReportTab::Filters filters;
    std::vector<std::size_t> shown;
  };
  // The three filters are the query, the sector and the certified state, and nullopt leaves a
  // filter open. The query is given in lower case already. With sector "Operações" and certified
  // true only row 0 is left, since row 3 has the sector but no certificate.
  const std::vector<Case> cases = {
      {"ana in names and titles, not e-mails", {"ana", std::nullopt, std::nullopt}, {0, 1}},
      {"Unicode lower case", {PoaReportTab::lowered("ÉLIO"), std::nullopt, std::nullopt}, {3}},
      {"a trailing blank is kept", {"élio ", std::nullopt, std::nullopt}, {3}},
      {"no blank in a title", {"ética ", std::nullopt, std::nullopt}, {}},
      {"sector and certified", {"", "Operações", true}, {0}},
      {"pending only", {"", std::nullopt, false}, {1, 3}},
      {"empty query", {"", std::nullopt, std::nullopt}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PoaReportTab::filter(rows, keys, c.filters), c.shown);
  }
  // Two rows share "Operações", which is listed once. The row without a department and the one
  // with an empty department add nothing.
  EXPECT_EQ(PoaReportTab::departmentsOf(rows), (std::vector<std::string>{"Operações", "Vendas"}));
  // The figure is already a percentage here, unlike the fraction that rateText takes: 99.96 rounds
  // to 100.0, not to 9996.0.
  EXPECT_EQ(PoaReportTab::progressText(99.96), "100.0%");
  EXPECT_EQ(PoaReportTab::progressText(33.333), "33.3%");
  EXPECT_EQ(PoaReportTab::progressText(0), "0.0%");
  // The two zones catch different mistakes. 23:30 UTC is 08:30 on the 6th in Tokyo, so a date
  // taken in local time fails there. A zoneless 23:30 read as São Paulo time would be 02:30 UTC on
  // the 6th and fail in the other pass.
  for (const char* zone : {"America/Sao_Paulo", "Asia/Tokyo"}) {
    underTimeZone(zone, [] {
      EXPECT_EQ(PoaReportTab::certificateDate(*IsoDateTime::parse("2024-03-05T23:30:00Z")), "05/03/2024");
      // The backend writes UTC, with or without the zone: the same day.
      const PoaReportModel zoneless = PoaReportModel::fromJson({{"certifiedAt", "2024-03-05T23:30:00"}});
      ASSERT_TRUE(zoneless.certifiedAt());
      EXPECT_EQ(PoaReportTab::certificateDate(*zoneless.certifiedAt()), "05/03/2024");
    });
  }
}

class ComplianceViewsTest : public ComplianceConsoleTest {
 protected:
  // Signs in as the manager, opens the screen and returns its compliance tab once the screen has
  // settled. The checks are EXPECT because gtest's ASSERT macros need a function returning void,
  // and this one returns a reference.
  UnifiedComplianceTab& openCompliance() {
    signIn(kManager);
    ManagementScreen& screen = open();
    screen_ = &screen;
    screen.onItemSelected("tabCompliance");
    EXPECT_TRUE(settle(screen));
    auto* shell = dynamic_cast<UnifiedComplianceTab*>(screen.desktopViews().at("tabCompliance"));
    EXPECT_NE(shell, nullptr);
    return *shell;
  }
  ComplianceTab& dashboard(UnifiedComplianceTab& shell) {
    auto* view = dynamic_cast<ComplianceTab*>(shell.currentView());
    EXPECT_NE(view, nullptr);
    return *view;
  }
  test::TempDir saved;
  // Not owned. It is set by openCompliance() and stays null before that. Tests use it to resize
  // the screen, or to look the tab up again after a language change.
  ManagementScreen* screen_ = nullptr;
};

TEST_F(ComplianceViewsTest, ExportsSaveTheBytesWithFormulasNeutralised) {
  // Cells that start with =, - or @ must gain an apostrophe. In the quoted cell "=1,2" it goes
  // inside the quotes, so the comma still belongs to the cell. Plain cells, line ends and the
  // UTF-8 names pass unchanged.
  const std::string csv = "nome,status\r\n=HYPERLINK(\"x\"),-2\r\n@a,\"=1,2\"\r\nJos\xC3\xA9 Ara\xC3\xBAjo,ok\r\n";
  const std::string expected =
      "nome,status\r\n'=HYPERLINK(\"x\"),'-2\r\n'@a,\"'=1,2\"\r\nJos\xC3\xA9 Ara\xC3\xBAjo,ok\r\n";
  // The length is given because the literal holds a NUL byte, at which a plain string conversion
  // would stop. The "=x,-y" part would be altered if the formula rule were applied to PDF bytes
  // too.
  const std::string pdf = std::string("%PDF-1.4\n\0\x01=x,-y\n", 17);
  backend.on("GET", kSummary, Reply::json(200, json{{"records", json::array()}}));
  backend.on("GET", "/api/b2b/compliance/export/csv", Reply::bytes(200, csv, "text/csv"));
  backend.on("GET", "/api/b2b/compliance/export/pdf", Reply::bytes(200, pdf, "application/pdf"));
  ComplianceTab& view = dashboard(openCompliance());
  // The view's own first read (after its first frame, so late under load)
  // shows a spinner instead of the buttons: it ends before the exports start.
  ASSERT_TRUE(test::pumpUntil([&] {
    return requestsTo("GET", kSummary) == 1 && !compliance().isLoading() && view.csvButton() &&
           view.csvButton()->get_mapped();
  }));

  struct Case {
    std::string name;
    bool pdf;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{{"csv", false, expected}, {"pdf", true, pdf}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path target = saved.path() / (c.name + ".out");
    // The answer is queued before the click, so it is ready when the save dialog is asked for.
    chooser->queueAnswer(target);
    (c.pdf ? view.pdfButton() : view.csvButton())->clicked();
    // The flag is already set when clicked() returns, with no pumping in between.
    EXPECT_TRUE(view.isExporting());
    ASSERT_TRUE(snackShows("Relatório salvo em: " + target.string()));
    EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::green);
    EXPECT_EQ(fileBytes(target), c.expected);
    const auto& request = chooser->saveRequests().back();
    EXPECT_EQ(request.title, c.pdf ? "Salvar Relatório PDF de Auditoria" : "Salvar Relatório CSV de Auditoria");
    // rfind with position 0 is a prefix test. Only the start and the extension are checked, and
    // the middle of the name is left open.
    EXPECT_EQ(request.suggestedName.rfind("relatorio_compliance_", 0), 0u);
    EXPECT_TRUE(request.suggestedName.ends_with(c.pdf ? ".pdf" : ".csv"));
    // The message alone does not show that the buttons are back. The next pass clicks one of them,
    // so it must exist and be sensitive first. The buttons are fetched through the view each time,
    // because the accessor can return null while the spinner is shown.
    ASSERT_TRUE(
        test::pumpUntil([&] { return !view.isExporting() && view.csvButton() && view.csvButton()->get_sensitive(); }));
    // Without this the next wait for a message could be met by the one still on display.
    shell->messenger().clearSnackBars();
  }

  // Cancelled: nothing written, nothing said, buttons back.
  chooser->queueCancel();
  const std::size_t dialogs = chooser->saveRequests().size();
  view.csvButton()->clicked();
  // The count has to grow by one, which proves the dialog was asked for and its cancellation ended
  // the export, and not that the click was ignored.
  ASSERT_TRUE(test::pumpUntil([&] { return chooser->saveRequests().size() == dialogs + 1 && !view.isExporting(); }));
  ASSERT_TRUE(test::pumpUntil(
      [&] { return view.csvButton() && view.csvButton()->get_sensitive() && view.pdfButton()->get_sensitive(); }));
  EXPECT_FALSE(shell->messenger().isShowing());

  // A folder that cannot be written: the failure is shown and no partial file stays.
  // (A regular file where the folder should be: refused even to root.)
  const std::filesystem::path locked = saved.path() / "locked";
  // The temporary stream creates the file and closes it in the same statement, leaving it with
  // zero bytes.
  std::ofstream(locked) << "";
  chooser->queueAnswer(locked / "r.csv");
  view.csvButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] {
    return shell->messenger().isShowing() && shell->messenger().currentText().rfind("Erro de download: ", 0) == 0;
  }));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  // For a regular file is_empty checks for size zero, so this shows that nothing was written into
  // it.
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  std::vector<std::string> names;
  // The whole folder is listed, so a temporary file left beside the target would show up as an
  // extra name. The names are sorted since directory_iterator gives no fixed order.
  for (const auto& entry : std::filesystem::directory_iterator(saved.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"csv.out", "locked", "pdf.out"}));
  shell->messenger().clearSnackBars();

  // No report: the failure text, and no dialog.
  backend.on("GET", "/api/b2b/compliance/export/csv", Reply::json(500, json::object()));
  const std::size_t before = chooser->saveRequests().size();
  ASSERT_TRUE(test::pumpUntil([&] { return view.csvButton() && view.csvButton()->get_sensitive(); }));
  view.csvButton()->clicked();
  ASSERT_TRUE(snackShows("Erro ao gerar relatório em CSV."));
  EXPECT_EQ(chooser->saveRequests().size(), before);
}

// Certificates: one spinner per audit hash while its download runs, the
// status of a refusal, the PDF saved under a name made safe from the hash.
TEST_F(ComplianceViewsTest, CertificatesDownloadPerHashAndTheCardsFollowTheWidth) {
  // Ana and Bia share the hash "h1" under different certificate ids. Caio has his hash only in
  // certificateHash, with characters a file name cannot keep. Duda is late and gets no button, so
  // four records give three buttons.
  json records = json::array();
  records.push_back(
      {{"fullName", "Ana"}, {"status", "Concluído"}, {"certificateId", "c/1"}, {"verificationHash", "h1"}});
  records.push_back(
      {{"fullName", "Bia"}, {"status", "Concluído"}, {"certificateId", "c2"}, {"verificationHash", "h1"}});
  records.push_back(
      {{"fullName", "Caio"}, {"status", "Concluído"}, {"certificateId", "c3"}, {"certificateHash", "a b/.."}});
  records.push_back({{"fullName", "Duda"}, {"status", "Atrasado"}, {"certificateId", "c4"}, {"verificationHash", "z"}});
  backend.on("GET", kSummary, Reply::json(200, json{{"records", records}}));
  ComplianceTab& view = dashboard(openCompliance());
  struct Actions {
    std::vector<Gtk::Button*> buttons;
    int spinners = 0;
  };
  // A std::function is used because the lambda calls itself. An unmapped widget ends the walk for
  // its whole subtree, so hidden pages add neither buttons nor spinners. Buttons are told apart by
  // their accessible name.
  std::function<void(Gtk::Widget&, Actions&)> collect = [&](Gtk::Widget& widget, Actions& found) {
    if (!widget.get_mapped()) return;
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button && button->get_accessible()->get_name() == "Baixar Certificado") {
      found.buttons.push_back(button);
    }
    if (dynamic_cast<Gtk::Spinner*>(&widget)) ++found.spinners;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) collect(*child, found);
    }
  };
  // The tree is scanned anew on each call. Button pointers should not be kept across pumping,
  // since cards may be rebuilt when a download starts or ends.
  auto actions = [&] {
    Actions found;
    collect(view, found);
    return found;
  };
  ASSERT_TRUE(test::pumpUntil([&] { return actions().buttons.size() == 3 && actions().spinners == 0; }));

  // Both records of the hash wait together; the other keeps its button.
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::never());
  // Button 0 is Ana's. The reply is held back, so the waiting state lasts long enough to be seen:
  // her card and Bia's turn to spinners and only Caio's button remains.
  actions().buttons.at(0)->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return actions().spinners == 2 && actions().buttons.size() == 1; }));
  // The slash in the id "c/1" is sent as %2F, which keeps the id within one path segment.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/api/b2b/certificates/c%2F1/download") == 1; }));
  // This releases the held download with a 404, and that status must then appear in the message.
  backend.answerHeld(Reply::json(404, json{{"error", "x"}}));
  ASSERT_TRUE(snackShows("Erro ao baixar certificado: 404"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  ASSERT_TRUE(test::pumpUntil([&] { return actions().buttons.size() == 3 && actions().spinners == 0; }));
  shell->messenger().clearSnackBars();

  const std::string pdf = std::string("%PDF-1.4\n\0cert", 13);
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::bytes(200, pdf, "application/pdf"));
  const std::filesystem::path target = saved.path() / "certificado.pdf";
  chooser->queueAnswer(target);
  actions().buttons.at(2)->clicked();
  ASSERT_TRUE(snackShows("Certificado salvo com sucesso em: " + target.string()));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::green);
  EXPECT_EQ(fileBytes(target), pdf);
  // In the hash "a b/.." the blank, the slash and both dots each become an underscore, giving
  // "a_b___".
  EXPECT_EQ(chooser->saveRequests().back().suggestedName, "Certificado_a_b___.pdf");
  EXPECT_EQ(chooser->saveRequests().back().title, "Baixar Certificado");
  std::vector<std::string> asked;
  for (const auto& request : backend.requests()) {
    if (request.path.rfind("/api/b2b/certificates/", 0) == 0) asked.push_back(request.path);
  }
  // There are two downloads in all, the refused "c/1" and this one. Bia's "c2" was never
  // requested, although her card showed a spinner together with Ana's.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked.back(), "/api/b2b/certificates/c3/download");
  ASSERT_TRUE(test::pumpUntil([&] { return actions().buttons.size() == 3; }));
  shell->messenger().clearSnackBars();

  // Four cards a row over 800 of available width, two otherwise, as the
  // window changes.
  for (int width : {1400, 900, 1400}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(resize(*screen_, width));
    // The cards follow the view's own width, not the window's, with 32 taken off for the margins.
    // Waiting until no build is pending and the count fits that width avoids reading the former
    // layout.
    ASSERT_TRUE(test::pumpUntil([&] {
      return view.get_allocated_width() > 0 && !view.buildPending() &&
             view.kpisShownPerRow() == ComplianceTab::kpisPerRow(view.get_allocated_width() - 32);
    }));
    // The case of 900 holds because the view is narrower than the window: 900 - 32 = 868 would
    // still give four cards.
    EXPECT_EQ(view.kpisShownPerRow(), width == 1400 ? 4 : 2) << view.get_allocated_width();
  }
}

TEST_F(ComplianceViewsTest, ShellBuildsOnlyTheShownViewAndReloadsItOnReturn) {
  backend.on("GET", kSummary, Reply::json(200, json{{"records", json::array()}}));
  backend.on("GET", "/api/b2b/tracks", Reply::json(200, json::array()));
  backend.on("GET", "/api/b2b/poa/report", Reply::json(200, json::array()));
  UnifiedComplianceTab& shell = openCompliance();
  EXPECT_EQ(shell.currentIndex(), 0);
  ASSERT_TRUE(
      test::pumpUntil([&] { return requestsTo("GET", kSummary) == 1 && requestsTo("GET", "/api/b2b/tracks"); }));
  // The attention report is read only once its tab is shown, so opening the shell must not have
  // asked for it.
  EXPECT_EQ(requestsTo("GET", "/api/b2b/poa/report"), 0u);

  // The filter's own reload reaches the backend before the tabs change, so
  // it is not taken for the reload on return.
  compliance().setSelectedRegion("Sul & Norte");
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", kSummary) == 2 && !compliance().isLoading(); }));
  shell.tabButton(1).clicked();
  ASSERT_NE(dynamic_cast<PoaReportTab*>(shell.currentView()), nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/api/b2b/poa/report") == 1; }));

  // Marks the end of the log so far, so that only requests made after the return are examined.
  const std::size_t first = backend.requests().size();
  shell.tabButton(0).clicked();
  ASSERT_NE(dynamic_cast<ComplianceTab*>(shell.currentView()), nullptr);
  std::vector<std::string> order;
  ASSERT_TRUE(test::pumpUntil([&] {
    // The predicate runs many times over the same log, so the list starts empty on each run.
    // Otherwise one request would be counted again at every pass.
    order.clear();
    const auto all = backend.requests();
    for (std::size_t i = first; i < all.size(); ++i) {
      if (all[i].path == kSummary) order.push_back("summary?" + all[i].query);
      if (all[i].path == "/api/b2b/tracks") order.push_back("tracks");
    }
    return order.size() == 2;
  }));
  // Both reads start in one idle, each on a client of its own: the backend
  // may see them in either order.
  std::sort(order.begin(), order.end());
  // The region is still sent although the tab was left, because the provider holds it and not the
  // view. The blanks are sent as + and the ampersand as %26, which keeps it from splitting the
  // query.
  EXPECT_EQ(order, (std::vector<std::string>{"summary?region=Sul+%26+Norte", "tracks"}));

  shell.tabButton(2).clicked();
  EXPECT_NE(dynamic_cast<AuditLogTab*>(shell.currentView()), nullptr);

  language->setLocale(Locale("fr"));
  UnifiedComplianceTab* fresh = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    // The map may lack the tab while the screen changes language, and at() would throw then. The
    // tab is looked up again on each pass, and the earlier shell reference is not used any more.
    if (!screen_->desktopViews().count("tabCompliance")) return false;
    fresh = dynamic_cast<UnifiedComplianceTab*>(screen_->desktopViews().at("tabCompliance"));
    return fresh && fresh->get_mapped() && fresh->tabButton(0).get_accessible()->get_name() == "CONFORMITÉ";
  }));
  EXPECT_EQ(fresh->tabButton(1).get_accessible()->get_name(), "CONFORMITÉ POA");
  // The third tab carries the same name under the French locale.
  EXPECT_EQ(fresh->tabButton(2).get_accessible()->get_name(), "Trilha de Auditoria (WORM)");
}

TEST_F(ComplianceViewsTest, CtrlPageKeysStepThroughTheTabsAndWrapAround) {
  backend.on("GET", kSummary, Reply::json(200, json{{"records", json::array()}}));
  backend.on("GET", "/api/b2b/poa/report", Reply::json(200, json::array()));
  UnifiedComplianceTab& shell = openCompliance();
  // Keys go to the window's focus widget; whether the window itself holds the
  // display's focus (shared by parallel tests) does not matter.
  shell.tabButton(0).grab_focus();
  ASSERT_TRUE(test::pumpUntil([&] { return shell.tabButton(0).is_focus(); }));
  struct Step {
    guint key;
    int index;
  };
  // From tab 0 the steps go 1, 2 and round to 0, then backwards round to 2 and down to 1. Both
  // ends are crossed, and the last step leaves tab 1 open for the check after the loop.
  for (const Step& step : {Step{GDK_KEY_Page_Down, 1}, Step{GDK_KEY_Page_Down, 2}, Step{GDK_KEY_Page_Down, 0},
                           Step{GDK_KEY_Page_Up, 2}, Step{GDK_KEY_Page_Up, 1}}) {
    SCOPED_TRACE(step.index);
    ui::pressKey(window, step.key, GDK_CONTROL_MASK);
    // The index is read straight after the key press, so the switch must happen within the key
    // handling itself.
    EXPECT_EQ(shell.currentIndex(), step.index);
    Gtk::Widget* view = shell.currentView();
    // The index could be right while another view is shown, so the type of the view is checked as
    // well.
    const bool right = step.index == 0   ? dynamic_cast<ComplianceTab*>(view) != nullptr
                       : step.index == 1 ? dynamic_cast<PoaReportTab*>(view) != nullptr
                                         : dynamic_cast<AuditLogTab*>(view) != nullptr;
    EXPECT_TRUE(right);
  }
  // Without Ctrl the page keys leave the tabs alone.
  ui::pressKey(window, GDK_KEY_Page_Down);
  EXPECT_EQ(shell.currentIndex(), 1);
}

TEST_F(ComplianceViewsTest, AttentionReportSearchesAndShowsAFailedReadAsAFailure) {
  // "ana" occurs in the title of row 0 and in the user name of row 1, but only in the e-mail of
  // row 2. Row 2 also leaves out the watched percentage, and the first and last rows have no
  // department.
  json rows = json::array();
  rows.push_back({{"videoTitle", "Banana safety"},
                  {"certified", false},
                  {"watchedPercentage", 99.96},
                  {"user", {{"username", "Bruno"}, {"email", "b@acme.demo"}}}});
  rows.push_back({{"videoTitle", "EPI"},
                  {"certified", true},
                  {"certifiedAt", "2024-03-05T23:30:00Z"},
                  {"watchedPercentage", 100},
                  {"user", {{"username", "Ana.Silva"}, {"email", "x@acme.demo"}, {"department", "Ops"}}}});
  rows.push_back(
      {{"videoTitle", "NR-12"}, {"certified", true}, {"user", {{"username", "Carla"}, {"email", "ana@acme.demo"}}}});
  // The first read fails and the second brings the rows, so one view goes through both states.
  backend.onSequence("GET", "/api/b2b/poa/report", {Reply::json(500, json::object()), Reply::json(200, rows)});
  backend.on("GET", kSummary, Reply::json(200, json{{"records", json::array()}}));
  UnifiedComplianceTab& shell = openCompliance();
  shell.tabButton(1).clicked();
  auto* report = dynamic_cast<PoaReportTab*>(shell.currentView());
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isLoading());
  ASSERT_TRUE(test::pumpUntil([&] { return !report->isLoading(); }));
  EXPECT_TRUE(report->loadFailed());
  EXPECT_TRUE(showsText(*report, "Não foi possível carregar o relatório de atenção."));
  // A failed read must not look like a report without rows.
  EXPECT_FALSE(showsText(*report, "Nenhum registro correspondente encontrado."));

  // The query is entered before the second read, to show that a reload keeps it and applies it to
  // the new rows.
  report->searchEntry().set_text("ana");
  report->fetchReport();
  ASSERT_TRUE(test::pumpUntil([&] { return !report->isLoading(); }));
  EXPECT_FALSE(report->loadFailed());
  EXPECT_EQ(report->searchEntry().get_text(), "ana");
  EXPECT_EQ(report->shownRows(), (std::vector<std::size_t>{0, 1}));
  // The rows are already chosen at this point, but their labels may not be mapped yet, so the
  // texts are waited for. The date comes from row 1.
  ASSERT_TRUE(test::pumpUntil([&] { return showsText(*report, "05/03/2024") && showsText(*report, "100.0%"); }));
  report->searchEntry().set_text("zzz");
  ASSERT_TRUE(test::pumpUntil([&] { return showsText(*report, "Nenhum registro correspondente encontrado."); }));

  // A language switch keeps the report and its search; only the texts change.
  language->setLocale(Locale("fr"));
  PoaReportTab* shown = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    if (!screen_->desktopViews().count("tabCompliance")) return false;
    auto* now = dynamic_cast<UnifiedComplianceTab*>(screen_->desktopViews().at("tabCompliance"));
    shown = now ? dynamic_cast<PoaReportTab*>(now->currentView()) : nullptr;
    return shown && showsText(*shown, "Aucun enregistrement correspondant trouvé.");
  }));
  // The same widget is found again after the switch, which is why the typed query is still there.
  EXPECT_EQ(shown, report);
  EXPECT_EQ(shown->searchEntry().get_text(), "zzz");
  EXPECT_EQ(shown->searchEntry().get_accessible()->get_name(), "Rechercher collaborateur/vidéo...");
}

}  // namespace
}  // namespace quorlen::app
