/*
 * Follows the export of the training report from the header button to the file on disk. A 200
 * reply opens the save dialog, and the CSV is written to the chosen path with formula cells made
 * harmless; other outcomes end in a red snack bar or in silence. The chooser is scripted with
 * queueAnswer or queueCancel before the button is pressed, and its saveRequests show whether a
 * dialog was opened at all.
 */
#include "app/console/training_report_export.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/console/management_desktop_header.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

// Binary mode keeps the CR LF pairs and the odd bytes as they are on disk. A file that cannot be
// opened yields an empty string.
std::string exportedBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ExportTest : public ConsoleTest {
 protected:
  ManagementScreen& openAsManager() {
    signIn(kManager);
    return open();
  }
  test::TempDir saved;
};

TEST_F(ExportTest, AReportIsSavedWithOnlyFormulasNeutralised) {
  // Holds what must pass through byte for byte: a byte order mark, CR LF line ends, a quoted cell
  // with a comma and a line break, and a lone \xE9 that is not valid UTF-8. The literal is split
  // before "deo" because the hex escape would otherwise take in the letters d and e.
  const std::string body =
      "\xEF\xBB\xBFnome,v\xC3\xAD"
      "deo,nota\r\n"
      "=HYPERLINK(\"http://mal.example\",\"clique\"),Aula 1,-3\r\n"
      "\"Silva, Ana\nFilha\",Jos\xE9,+1\r\n";
  // Spreadsheets may read a cell that starts with =, + or - as a formula, so such cells get a
  // leading apostrophe: -3 becomes '-3 and +1 becomes '+1. The minus counts even in front of a
  // plain number.
  const std::string expected =
      "\xEF\xBB\xBFnome,v\xC3\xAD"
      "deo,nota\r\n"
      "'=HYPERLINK(\"http://mal.example\",\"clique\"),Aula 1,'-3\r\n"
      "\"Silva, Ana\nFilha\",Jos\xE9,'+1\r\n";
  backend.on("GET", "/analytics/export", Reply::bytes(200, body, "text/csv"));
  ManagementScreen& screen = openAsManager();
  // An earlier report at the same place is replaced.
  const std::filesystem::path target = saved.path() / "relatorio.csv";
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the export starts.
  std::ofstream(target) << "old";
  chooser->queueAnswer(target);

  screen.header()->exportButton().clicked();
  ASSERT_TRUE(snackShows("Relatório salvo em: " + target.string()));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::green);
  EXPECT_EQ(exportedBytes(target), expected);
  ASSERT_EQ(chooser->saveRequests().size(), 1u);
  EXPECT_EQ(chooser->saveRequests()[0].suggestedName, "relatorio_treinamento.csv");
  EXPECT_EQ(chooser->saveRequests()[0].title, "Salvar Relatório CSV");

  std::optional<test::RecordedRequest> sent;
  for (const auto& request : backend.requests()) {
    if (request.path == "/analytics/export") sent = request;
  }
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "GET");
  // The tenant travels in the x-api-key header, not in the query.
  EXPECT_EQ(sent->query, "");
  EXPECT_EQ(sent->header("Authorization"), "Bearer demo-token-b2b-mgr");
  EXPECT_EQ(sent->header("x-api-key"), kAcmeKey);
  EXPECT_EQ(sent->header("Content-Type"), "application/json");
}

TEST_F(ExportTest, FailuresAreShownAndOpenNoDialog) {
  struct Case {
    const char* name;
    Reply reply;
    std::string text;
    bool prefix;
  };
  // Only 200 counts as a report: 201 and 204 are successes in HTTP but are shown as errors here.
  // The text for a dropped connection can vary, so only its beginning is fixed.
  const std::vector<Case> cases = {
      {"204", Reply::empty(204), "Erro ao exportar: 204", false},
      {"201", Reply::json(201, nlohmann::ordered_json::object()), "Erro ao exportar: 201", false},
      {"no reply", Reply::closeConnection(), "Erro de exportação: ", true},
  };
  ManagementScreen& screen = openAsManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A snack bar left from the case before would satisfy the wait below at once and be read as
    // this case's message.
    shell->messenger().clearSnackBars();
    backend.on("GET", "/analytics/export", c.reply);
    screen.header()->exportButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
    const std::string shown = shell->messenger().currentText();
    if (c.prefix) {
      // The size check demands some detail after the prefix.
      EXPECT_TRUE(shown.starts_with(c.text) && shown.size() > c.text.size()) << shown;
    } else {
      EXPECT_EQ(shown, c.text);
    }
    EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  }
  EXPECT_TRUE(chooser->saveRequests().empty());
}

TEST_F(ExportTest, ACancelledDialogOrAFailedWriteEndsTheExport) {
  backend.on("GET", "/analytics/export", Reply::bytes(200, "a,b\n", "text/csv"));
  ManagementScreen& screen = openAsManager();
  chooser->queueCancel();
  screen.header()->exportButton().clicked();
  // A cancelled export leaves no message to wait for, so the recorded dialog is the sign that the
  // flow got this far. The round trip and the pump then give a wrong message time to appear.
  ASSERT_TRUE(test::pumpUntil([&] { return chooser->saveRequests().size() == 1; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());

  // The parent folder does not exist, so the write fails; the export must not create it either.
  chooser->queueAnswer(saved.path() / "missing-folder" / "r.csv");
  screen.header()->exportButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
  EXPECT_TRUE(shell->messenger().currentText().starts_with("Erro de exportação: ")) << shell->messenger().currentText();
  EXPECT_FALSE(std::filesystem::exists(saved.path() / "missing-folder"));
}

TEST_F(ExportTest, AConsoleClosedDuringTheRequestDoesNothingMore) {
  backend.on("GET", "/analytics/export", Reply::never());
  ManagementScreen& screen = openAsManager();
  const size_t sent = backend.requestCount();
  screen.header()->exportButton().clicked();
  // The request has to be held by the backend before the console closes, or answerHeld would have
  // nothing to release.
  ASSERT_TRUE(backend.waitForRequests(sent + 1));
  shell->navigator().pop();
  test::pumpPending();
  backend.answerHeld(Reply::bytes(200, "a,b\n", "text/csv"));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_TRUE(chooser->saveRequests().empty());
  EXPECT_FALSE(shell->messenger().isShowing());
}

}  // namespace
}  // namespace quorlen::app
