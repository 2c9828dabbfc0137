/*
 * Tests the certificate page by opening it in the dashboard shell, clicking its buttons and
 * checking the texts, requests, launched addresses and saved files that follow. The fixture puts a
 * fake file chooser and a fake URL launcher in the service locator, and the backend records the
 * requests it gets. A download test sets the backend's reply and the chooser's answer before the
 * click, then pumps the main loop until a snack bar or another visible effect appears. Settings,
 * time zone and HTTP clock are shared by the whole process, so whatever changes them puts them
 * back.
 */
#include "app/learning/poa_certificate_screen.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cairomm/surface.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/services/fake_file_chooser.h"
#include "platform/services/fake_url_launcher.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data_certificates.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

// Runs a command line tool found on PATH and returns what it printed. The arguments are taken by
// value because GLib wants mutable pointers, and these stay valid only while argv is unchanged. A
// tool that cannot start fails the test and gives an empty string.
std::string certificateToolOutput(std::vector<std::string> argv) {
  std::vector<gchar*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  // GLib finds the end of the argument list by this null entry.
  args.push_back(nullptr);
  gchar* out = nullptr;
  GError* error = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &status, &error)) {
    ADD_FAILURE() << argv[0] << " did not run: " << error->message;
    g_error_free(error);
    return "";
  }
  // The buffer belongs to the caller, so it is copied before being freed.
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// Binary mode keeps bytes such as CR LF as they are on disk. A missing file reads as an empty
// string, just like an empty one.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Half an hour before midnight UTC, so converting to a zone that is ahead by thirty minutes or
// more would move the date to 06/03/2025.
DateTime certificateIssue() { return *IsoDateTime::parse("2025-03-05T23:30:00Z"); }

class CertificateTest : public DashboardTest {
 protected:
  // Runs before any page is opened, so the page finds the fakes and the test address. The address
  // ends in a slash, yet the expected links have just one slash between host and path.
  CertificateTest() {
    test::installCertificateSampleData(backend);
    sl().registerInstance<services::FileChooser>(chooser);
    sl().registerInstance<services::UrlLauncher>(launcher);
    AppSettings settings;
    settings.certificateValidationUrl = "https://valida.quorlen.test/";
    AppSettings::replace(settings);
  }
  ~CertificateTest() override { AppSettings::restoreDefaults(); }

  // The navigator takes ownership of the page, so the reference is taken before the move. It must
  // not be used once the page has been closed or popped.
  PoaCertificateScreen& open(bool compliance, std::string tagName, std::string hash, std::optional<std::string> id) {
    auto page =
        std::make_unique<PoaCertificateScreen>(compliance, std::move(tagName), std::move(hash), certificateIssue(), id);
    PoaCertificateScreen& shown = *page;
    shell->navigator().push(std::move(page));
    test::pumpPending();
    return shown;
  }

  ui::Messenger& messenger() { return shell->messenger(); }
  // Waits for the exact text. A message still showing from an earlier step would match at once, so
  // tests that expect the same text twice clear the snack bars in between.
  bool snackShows(const std::string& text) {
    return test::pumpUntil([&] { return messenger().isShowing() && messenger().currentText() == text; });
  }
  size_t requestsUnder(const std::string& prefix) const {
    size_t count = 0;
    for (const auto& request : backend.requests()) count += request.path.rfind(prefix, 0) == 0;
    return count;
  }

  // The locator and the fixture share these objects, which lets a test queue answers and read back
  // what the page asked for.
  std::shared_ptr<services::FakeFileChooser> chooser = std::make_shared<services::FakeFileChooser>();
  std::shared_ptr<services::FakeUrlLauncher> launcher = std::make_shared<services::FakeUrlLauncher>();
  test::TempDir saved;
};

TEST_F(CertificateTest, HeadingsAndStatementFollowTheKindOfCertificate) {
  struct Case {
    bool compliance;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {true,
       {"Certificado de Compliance", "CERTIFICADO DE CONFORMIDADE", "PROOF OF ATTENTION (PoA)",
        "assistiu integralmente e respondeu com sucesso a todos os testes de presença ativa no treinamento de "
        "compliance:"}},
      {false,
       {"Certificado de Conclusão", "CERTIFICADO DE CONCLUSÃO", "FORMAÇÃO PROFISSIONAL CORPORATIVA",
        "concluiu com êxito todos os módulos e avaliações do treinamento corporativo:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compliance);
    auto& page = open(c.compliance, "NR <b>35</b>", "b7c1e0a94f3d2c58", "cert-demo-1");
    std::vector<std::string> expected = c.texts;
    // The title is set as plain text, markup and all.
    for (const char* fixed : {"Certificamos que o colaborador", "NR <b>35</b>", "DATA DE CONCLUSÃO", "ORGANIZAÇÃO",
                              "HASH DE VERIFICAÇÃO", "b7c1e0a94f3d2c58", "Aponte a câmera para validação pública",
                              "Validar Registro Online", "Baixar Certificado PDF"}) {
      expected.push_back(fixed);
    }
    for (const std::string& text : expected) EXPECT_TRUE(shows(page, text)) << text;
    // Opening the page asks nothing of the network: the QR code is drawn here.
    EXPECT_EQ(backend.requests().size(), 0u);
    page.closeButton().clicked();
    test::pumpPending();
    // The cast gives null when the top page is of another type, which shows that the close button
    // removed this one.
    EXPECT_EQ(dynamic_cast<PoaCertificateScreen*>(topPage()), nullptr);
  }
}

TEST_F(CertificateTest, HolderOrganisationAndDateComeFromTheSessionAndTheWrittenFields) {
  struct Case {
    const char* who;
    const char* holder;
    const char* organisation;
  };
  // The rows build on each other and cannot be reordered: the first needs no session, the second
  // signs in, the third signs out and in again. Row i is also paired with zone i, so both arrays
  // need the same length.
  const Case cases[] = {
      {"signed out", "COLABORADOR", "Quorlen Corp"},
      {"bruno", "Bruno Alves", "Acme Academy"},
      // The company is the tenant's, which stays in use after the sign-out.
      {"ana without a full name", "ANA", nullptr},
  };
  const char* zones[] = {"Pacific/Kiritimati", "America/Sao_Paulo", "UTC"};
  const char* formerZone = std::getenv("TZ");
  // Copied because the later setenv calls may invalidate the pointer from getenv. After that the
  // pointer only tells whether TZ was set at all.
  const std::string restoreZone = formerZone ? formerZone : "";
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].who);
    if (i == 1) signIn();
    if (i == 2) {
      test::await(sl().get<services::AuthService>()->logout());
      // Must be in place before the sign-in. This user has no full name, so the page falls back to
      // the username in capitals, "ana" giving "ANA".
      backend.on("POST", "/auth/login",
                 Reply::json(200, {{"token", "demo-token-ana"},
                                   {"user", {{"_id", "u-ana"}, {"username", "ana"}, {"role", "user"}}}}));
      signIn("ana@example.test");
    }
    setenv("TZ", zones[i], 1);
    // Makes the C library read the new TZ value.
    tzset();
    auto& page = open(false, "NR 35", "", std::nullopt);
    EXPECT_TRUE(shows(page, cases[i].holder));
    if (cases[i].organisation) {
      EXPECT_TRUE(shows(page, cases[i].organisation));
    }
    // 23:30 UTC is already the sixth in Kiritimati: the date is the one written.
    EXPECT_TRUE(shows(page, "05/03/2025")) << zones[i];
    shell->navigator().pop();
    test::pumpPending();
  }
  if (formerZone) {
    setenv("TZ", restoreZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(CertificateTest, TheQrTileAndTheLinkCarryTheValidationAddress) {
  struct Case {
    std::string hash;
    std::string address;
  };
  // With "a/b c?#" the slash becomes %2F, the space %20, the question mark %3F and the hash sign
  // %23. Left as they are, "/" would add a segment, "?" would start a query and "#" a fragment. An
  // empty hash leaves the address ending in the slash.
  const Case cases[] = {
      {"b7c1e0a94f3d2c58", "https://valida.quorlen.test/api/b2b/compliance/validate/b7c1e0a94f3d2c58"},
      // One path segment, whatever the hash holds.
      {"a/b c?#", "https://valida.quorlen.test/api/b2b/compliance/validate/a%2Fb%20c%3F%23"},
      {"", "https://valida.quorlen.test/api/b2b/compliance/validate/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    auto& page = open(true, "NR 35", c.hash, std::nullopt);
    ASSERT_TRUE(page.qrCode());
    // Drawing before layout would give an incomplete tile. 110 units at scale three fill the 330
    // pixels of the surface below.
    ASSERT_TRUE(test::pumpUntil([&] { return page.qrTile().get_allocated_width() >= 110; }));

    // The tile as the page draws it, on a display scaled by three.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 330, 330);
    auto cr = Cairo::Context::create(surface);
    cr->scale(3, 3);
    gtk_widget_draw(page.qrTile().gobj(), cr->cobj());
    const std::filesystem::path png = saved.path() / "tile.png";
    surface->write_to_png(png.string());
    // All symbol types are switched off and then only QR is switched on. Raw output is the bare
    // text plus a newline, so a second symbol found in the tile would break the equality too.
    EXPECT_EQ(certificateToolOutput({"zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", png.string()}),
              c.address + "\n");

    // The launcher keeps the launches of earlier rows, so the test looks for one more than before.
    const size_t launched = launcher->launched().size();
    page.validationLink().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return launcher->launched().size() == launched + 1; }));
    EXPECT_EQ(launcher->launched().back(), c.address);
    shell->navigator().pop();
    test::pumpPending();
  }
  // Nothing of it went to the network.
  EXPECT_EQ(backend.requests().size(), 0u);

  // An address the launcher may not open is ignored.
  AppSettings settings;
  settings.certificateValidationUrl = "javascript:alert(1)//";
  AppSettings::replace(settings);
  auto& page = open(true, "NR 35", "h", std::nullopt);
  const size_t launched = launcher->launched().size();
  page.validationLink().clicked();
  test::pumpPending();
  EXPECT_EQ(launcher->launched().size(), launched);
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(CertificateTest, WithoutAnIdTheDownloadSaysSoAndSendsNothing) {
  signIn();
  // Taken after the sign-in, whose own requests must not count.
  const size_t before = backend.requests().size();
  auto& page = open(false, "NR 35", "h", std::nullopt);
  page.downloadButton().clicked();
  ASSERT_TRUE(snackShows("Download de PDF disponível apenas para certificados persistidos."));
  // Gives a wrongly sent request time to be recorded. The round trip itself does not add to the
  // count, as the next check relies on.
  backend.roundTrip();
  EXPECT_EQ(backend.requests().size(), before);
  EXPECT_TRUE(chooser->saveRequests().empty());
}

TEST_F(CertificateTest, TheSavedFileHoldsExactlyTheServedBytes) {
  signIn();
  // The demo route renders a real certificate; the file is what it served.
  chooser->queueAnswer(saved.path() / "demo.pdf");
  auto& page = open(true, "Segurança no Trabalho – NR 35", "b7c1e0a94f3d2c58", "cert-demo-1");
  page.downloadButton().clicked();
  ASSERT_TRUE(snackShows("Certificado baixado com sucesso!"));
  EXPECT_EQ(messenger().currentBackground(), ui::colors::green);
  ASSERT_EQ(chooser->saveRequests().size(), 1u);
  const services::SaveFileOptions& asked = chooser->saveRequests()[0];
  EXPECT_EQ(asked.title, "Salvar Certificado PDF");
  // The cedilla is dropped, and the space, dash and space before "NR" become a single underscore.
  EXPECT_EQ(asked.suggestedName, "Certificado_Seguranca_no_Trabalho_NR_35.pdf");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].patterns, std::vector<std::string>{"*.pdf"});
  // The dash sends the text to standard output. Searching the raw file would not do, since PDF
  // text is usually compressed.
  const std::string text = certificateToolOutput({"pdftotext", (saved.path() / "demo.pdf").string(), "-"});
  EXPECT_NE(text.find("Bruno Alves"), std::string::npos) << text;
  EXPECT_NE(text.find("NR 35"), std::string::npos) << text;
  EXPECT_NE(text.find("b7c1e0a94f3d2c58"), std::string::npos) << text;

  // Byte for byte, binary content included, with the token and no tenant key.
  std::string served = test::renderCertificatePdf({"Bruno Alves", "NR 35", "05/03/2025", "h", true});
  // The explicit length is needed because the literal starts with a zero byte and would otherwise
  // give an empty string. The four bytes would not survive a write that stops at zero or
  // translates line ends.
  served.append(std::string("\0\xff\r\n", 4));
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::bytes(200, served, "application/pdf"));
  messenger().clearSnackBars();
  chooser->queueAnswer(saved.path() / "exact.pdf");
  page.downloadButton().clicked();
  ASSERT_TRUE(snackShows("Certificado baixado com sucesso!"));
  EXPECT_EQ(fileBytes(saved.path() / "exact.pdf"), served);
  const test::RecordedRequest request = backend.requests().back();
  EXPECT_EQ(request.header("Authorization"), std::optional<std::string>("Bearer demo-token-b2b-user"));
  EXPECT_EQ(request.header("x-api-key"), std::nullopt);
}

TEST_F(CertificateTest, FailuresAndCancellingAreReportedOnlyAsTheyHappen) {
  signIn();
  // The id is one path segment.
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::json(404, {{"error", "x"}}));
  auto& page = open(false, "NR 35", "h", "c/1");
  page.downloadButton().clicked();
  ASSERT_TRUE(snackShows("Erro ao baixar certificado (Status 404)"));
  EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
  EXPECT_EQ(backend.requests().back().path, "/api/b2b/certificates/c%2F1/download");
  // The file chooser comes after a good reply, so a failed download never asks where to save.
  EXPECT_TRUE(chooser->saveRequests().empty());

  // Cancelled: nothing written, nothing said.
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::bytes(200, "%PDF-1.4 x", "application/pdf"));
  messenger().clearSnackBars();
  chooser->queueCancel();
  page.downloadButton().clicked();
  // Cancelling shows no message to wait for, so the test waits for the chooser to be asked. The
  // count is one because the 404 above did not reach it.
  ASSERT_TRUE(test::pumpUntil([&] { return chooser->saveRequests().size() == 1; }));
  test::pumpPending();
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_TRUE(std::filesystem::is_empty(saved.path()));

  // A place that cannot take the file (a folder there): the error, and no
  // partial or temporary file beside it.
  const std::filesystem::path folder = saved.path() / "taken.pdf";
  std::filesystem::create_directory(folder);
  chooser->queueAnswer(folder);
  page.downloadButton().clicked();
  // Only the prefix is compared, as the rest describes the particular error. The next check makes
  // sure that some detail follows it.
  ASSERT_TRUE(test::pumpUntil([&] {
    return messenger().isShowing() && messenger().currentText().rfind("Erro ao baixar PDF: ", 0) == 0;
  })) << messenger().currentText();
  EXPECT_GT(messenger().currentText().size(), std::string("Erro ao baixar PDF: ").size());
  EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
  size_t entries = 0;
  // A leftover temporary file would show up here as a second entry.
  for (const auto& entry : std::filesystem::directory_iterator(saved.path())) {
    ++entries;
    EXPECT_EQ(entry.path(), folder);
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  // No connection.
  messenger().clearSnackBars();
  // The previous error has the same prefix, so without the clearing above the wait below would end
  // before this download had failed.
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::closeConnection());
  page.downloadButton().clicked();
  ASSERT_TRUE(test::pumpUntil(
      [&] { return messenger().isShowing() && messenger().currentText().rfind("Erro ao baixar PDF: ", 0) == 0; }));
}

// Clicks while a download runs start nothing more; a reply that is no PDF is
// not saved; a reply that never comes ends at the deadline.
TEST_F(CertificateTest, ADownloadRunsOnceSavesOnlyAPdfAndEndsAtTheDeadline) {
  signIn();
  async::FakeClock clock;
  http::Client::setDefaultClock(&clock);
  // Declared after the clock and so destroyed before it, also when an ASSERT leaves the test
  // early. The client therefore never keeps a pointer to a dead clock.
  struct Restore {
    ~Restore() { http::Client::setDefaultClock(nullptr); }
  } restore;
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::never());
  const size_t before = backend.requests().size();
  auto& page = open(false, "NR 35", "h", "cert-demo-2");
  for (int i = 0; i < 3; ++i) page.downloadButton().clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  backend.roundTrip();
  // Three clicks have led to one request.
  EXPECT_EQ(backend.requests().size(), before + 1);
  // Advanced only once the request has arrived, so the deadline is already running. The fake clock
  // spares the test the real wait.
  clock.advance(http::Request::kDefaultTimeout);
  ASSERT_TRUE(snackShows("Erro ao baixar PDF: O servidor não respondeu a tempo."));

  messenger().clearSnackBars();
  // The same page is used again, which also shows that the button works after a timeout. The
  // status is 200, so the refusal rests on the reply not being a PDF.
  backend.on("GET", "/api/b2b/certificates/:id/download",
             Reply::text(200, "<html>Serviço indisponível</html>", "text/html"));
  chooser->queueAnswer(saved.path() / "page.pdf");
  page.downloadButton().clicked();
  ASSERT_TRUE(snackShows("Erro ao baixar PDF: o servidor não enviou um PDF."));
  EXPECT_TRUE(chooser->saveRequests().empty());
  EXPECT_TRUE(std::filesystem::is_empty(saved.path()));
  // One request that timed out and one answered with HTML.
  EXPECT_EQ(backend.requests().size(), before + 2);
}

TEST_F(CertificateTest, ClosingDuringTheDownloadSaysNothingAfterwards) {
  signIn();
  backend.on("GET", "/api/b2b/certificates/:id/download", Reply::never());
  const size_t before = backend.requests().size();
  auto& page = open(false, "NR 35", "h", "cert-demo-2");
  page.downloadButton().clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  // The page is closed while its request is still held by the backend, so the reply arrives with
  // no page to show it. The reference is not used after this.
  page.closeButton().clicked();
  test::pumpPending();
  // With an answer ready, a page that wrongly went on would reach the chooser and be caught by the
  // last check.
  chooser->queueAnswer(saved.path() / "late.pdf");
  backend.answerHeld(Reply::bytes(200, "%PDF-1.4 late", "application/pdf"));
  // Lets the late reply be delivered before checking that nothing happened.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_TRUE(chooser->saveRequests().empty());
}

}  // namespace
}  // namespace quorlen::app
