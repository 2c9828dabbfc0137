/*
 * Checks that an export still reaches the chosen file when its page is destroyed while the save
 * dialog is open. Each SaveCase supplies one function that opens a page and starts the export and
 * another that takes the page away. The single test body holds the dialog's answer, closes the
 * page, releases the answer and compares the file byte for byte. The order matters: the answer has
 * to be held before the export starts, and the widget has to be watched before it is closed.
 */
#include <glib-object.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "app/console/audit_log_tab.h"
#include "app/console/management_desktop_header.h"
#include "app/console_content/video_row.h"
#include "app/console_content/videos_tab.h"
#include "app/core/models/iso_date_time.h"
#include "app/learning/poa_certificate_screen.h"
#include "platform/ui/messenger/messenger.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using ExportJson = nlohmann::ordered_json;
using test::Reply;

class SavesOutliveTheirPageTest;

// An export whose page goes while its save dialog is open.
struct SaveCase {
  const char* name;
  const char* fileName;
  // The bytes the file should hold, which for CSV exports differ from the bytes the backend
  // served.
  std::string expected;
  // Opens the page and starts the export; gives the widget that goes.
  Gtk::Widget& (*start)(SavesOutliveTheirPageTest&);
  // Takes it away as the program does.
  void (*close)(SavesOutliveTheirPageTest&, Gtk::Widget&);
};

// GoogleTest finds this by argument lookup and prints the case's name instead of dumping its raw
// bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SavesOutliveTheirPageTest : public ConsoleTest, public ::testing::WithParamInterface<SaveCase> {
 public:
  static Gtk::Widget& startScorm(SavesOutliveTheirPageTest& t) {
    t.backend.on("GET", "/videos", Reply::json(200, ExportJson::array({{{"public_id", "v1"}, {"titulo", "Aula"}}})));
    t.backend.on("GET", "/api/scorm/export/:id", Reply::bytes(200, scormZip(), std::string("application/zip")));
    t.console = &t.open(std::string("tabContent"));
    auto* tab = dynamic_cast<VideosTab*>(t.console->desktopViews().at("tabContent"));
    VideoRow* row = nullptr;
    // Waits until no refresh is pending, because a refresh could replace the row between finding
    // it and clicking it.
    EXPECT_TRUE(test::pumpUntil([&] { return !tab->refreshPending() && (row = tab->rowAt(0)) != nullptr; }));
    row->actionButton("export")->clicked();
    // Gives the tab and not the whole console, since it goes in both cases: when the console is
    // popped and when a refresh rebuilds its views.
    return *tab;
  }

  static Gtk::Widget& startTrainingReport(SavesOutliveTheirPageTest& t) {
    // The cell =1+1 would run as a formula in a spreadsheet, so the saved file is expected to have
    // '=1+1 instead.
    t.backend.on("GET", "/analytics/export", Reply::bytes(200, "nome,nota\n=1+1,7\n", "text/csv"));
    t.console = &t.open();
    t.console->header()->exportButton().clicked();
    return *t.console;
  }

  static Gtk::Widget& startAuditExport(SavesOutliveTheirPageTest& t) {
    t.backend.on(
        "GET", "/api/audit-logs",
        Reply::json(200, ExportJson{{"logs", ExportJson::array()}, {"total", 0}, {"page", 1}, {"totalPages", 1}}));
    t.backend.on("GET", "/api/audit-logs/export", Reply::bytes(200, "acao\n-x\nCREATE_USER\n", "text/csv"));
    AuditLogTab& tab = t.show(std::make_unique<AuditLogTab>());
    // The log list has to finish loading before the export is started.
    EXPECT_TRUE(test::pumpUntil([&] { return tab.listState() != AuditLogTab::ListState::Loading; }));
    tab.exportButton().clicked();
    return tab;
  }

  static Gtk::Widget& startCertificate(SavesOutliveTheirPageTest& t) {
    t.backend.on("GET", "/api/b2b/certificates/:id/download", Reply::bytes(200, certificatePdf(), "application/pdf"));
    auto page = std::make_unique<PoaCertificateScreen>(false, "NR 35", "h", *IsoDateTime::parse("2025-03-05T12:00:00Z"),
                                                       "cert-1");
    // Taken before the move, because page is null once the navigator owns the screen.
    PoaCertificateScreen& shown = *page;
    t.shell->navigator().push(std::move(page));
    test::pumpPending();
    shown.downloadButton().clicked();
    return shown;
  }

  static void popPage(SavesOutliveTheirPageTest& t, Gtk::Widget&) { t.shell->navigator().pop(); }
  static void refreshConsole(SavesOutliveTheirPageTest& t, Gtk::Widget&) {
    t.console->header()->refreshButton().clicked();
  }
  static void closeCertificate(SavesOutliveTheirPageTest&, Gtk::Widget& page) {
    static_cast<PoaCertificateScreen&>(page).closeButton().clicked();
  }

  // The length is given because the data contains a zero byte, where a plain C string would end.
  // It must match the literal: 10 bytes here and 18 in the certificate below.
  static std::string scormZip() { return std::string("PK\x03\x04\x00\xff zip", 10); }
  static std::string certificatePdf() { return std::string("%PDF-1.4\n\0\xff\r\n%%EOF", 18); }

  // The flag lives in shared memory, so it can be read after the widget is gone. The signal
  // connection owns a second shared_ptr on the heap, and the closure's notify function deletes it.
  static std::shared_ptr<bool> watchDestroy(Gtk::Widget& widget) {
    auto gone = std::make_shared<bool>(false);
    g_signal_connect_data(
        widget.gobj(), "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { **static_cast<std::shared_ptr<bool>*>(data) = true; }),
        new std::shared_ptr<bool>(gone),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<bool>*>(data); }, GConnectFlags(0));
    return gone;
  }

  // A missing file gives nullopt, which is distinct from an empty one. Binary mode keeps the zero
  // byte and line ends as written.
  static std::optional<std::string> fileText(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // Set only by the start functions that open a console and not owned here; it stays null in the
  // other cases.
  ManagementScreen* console = nullptr;
  test::TempDir saved;
};

TEST_P(SavesOutliveTheirPageTest, AChosenPlaceGetsTheFileAfterThePageWent) {
  const SaveCase& c = GetParam();
  signIn(kManager);
  chooser->holdNextAnswer();
  // Whoever asked for a place keeps the dialog service until the save ended.
  const long idle = chooser.use_count();
  Gtk::Widget& page = c.start(*this);
  ASSERT_TRUE(test::pumpUntil([&] { return chooser->held(); })) << logs.joined();
  // Must be connected while the page still exists; after close the reference can't be used, only
  // the flag.
  const std::shared_ptr<bool> gone = watchDestroy(page);

  c.close(*this, page);
  ASSERT_TRUE(test::pumpUntil([&] { return *gone; }));
  EXPECT_TRUE(chooser->held()) << "the dialog closed with the page";

  const std::filesystem::path target = saved.path() / c.fileName;
  chooser->release(target);
  // The count falls back to its idle value when the save lets go of the service. Reading the file
  // any earlier could find it absent or half written.
  ASSERT_TRUE(test::pumpUntil([&] { return chooser.use_count() == idle; }));
  EXPECT_EQ(fileText(target), c.expected);
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing()) << shell->messenger().currentText();
}

// The package export runs twice because its tab can vanish in two ways. The CSV cases also show
// that an apostrophe is put before cells starting with = or -, while CREATE_USER is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Exports, SavesOutliveTheirPageTest,
    ::testing::Values(SaveCase{"ScormConsoleClosed", "pacote.zip", SavesOutliveTheirPageTest::scormZip(),
                               &SavesOutliveTheirPageTest::startScorm, &SavesOutliveTheirPageTest::popPage},
                      SaveCase{"ScormConsoleRebuilt", "pacote.zip", SavesOutliveTheirPageTest::scormZip(),
                               &SavesOutliveTheirPageTest::startScorm, &SavesOutliveTheirPageTest::refreshConsole},
                      SaveCase{"TrainingReportConsoleClosed", "relatorio.csv", "nome,nota\n'=1+1,7\n",
                               &SavesOutliveTheirPageTest::startTrainingReport, &SavesOutliveTheirPageTest::popPage},
                      SaveCase{"AuditTrailPageClosed", "trilha.csv", "acao\n'-x\nCREATE_USER\n",
                               &SavesOutliveTheirPageTest::startAuditExport, &SavesOutliveTheirPageTest::popPage},
                      SaveCase{"CertificatePageClosed", "certificado.pdf", SavesOutliveTheirPageTest::certificatePdf(),
                               &SavesOutliveTheirPageTest::startCertificate,
                               &SavesOutliveTheirPageTest::closeCertificate}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlen::app
