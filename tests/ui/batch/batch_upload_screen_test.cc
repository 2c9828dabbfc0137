/*
 * Takes the batch upload page from picking files to the commit that registers them. A fake chooser
 * supplies files from a temporary directory, the uploads go to the test backend, and one commit
 * request follows them. Tests hold the media or commit route open to look at the page in the
 * middle of a run, then release the held requests and pump the UI loop. The page and the tests
 * share the queue's items through pointers, so a change on either side is visible to the other.
 */
#include "app/creation/batch_upload_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/console/management_provider.h"
#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/services/fake_file_chooser.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// A route pattern for scripting replies. Recorded requests carry real values in place of the
// placeholders, so the tests look them up by the prefix "/v1_1/" instead.
constexpr const char* kMediaUpload = "/v1_1/:cloud/:resource/upload";
constexpr const char* kCommit = "/api/b2b/videos/batch-commit";

// The page on the navigator of a shown window, a manager of the b2b tenant
// signed in, files picked through a fake dialog and uploaded to the test
// backend's media service.
class BatchUploadScreenTest : public DashboardTest {
 protected:
  // The department and region replies are scripted after the sample data, and the sign-in comes
  // last, once the routes, settings and services it may meet are in place.
  BatchUploadScreenTest() {
    test::installCatalogueSampleData(backend);
    test::installUploadSampleData(backend);
    backend.on("GET", "/api/b2b/company/departments", Reply::json(200, Json{"Operações", "", "Vendas"}));
    backend.on("GET", "/api/b2b/company/regions", Reply::json(200, Json{"Sul"}));
    AppSettings settings;
    // The suffix matches the start of the media route above, which is what brings uploads to the
    // test backend.
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    AppSettings::replace(settings);
    // The registered chooser is the very object pick() queues its answers on.
    sl().registerInstance<services::FileChooser>(chooser);
    scope->registerFactory<ManagementProvider>([] { return sl().get<ManagementProvider>(); });
    signIn("carla@acme.demo");
    backend.roundTrip();
  }
  // The settings are shared beyond this fixture, and the replaced ones point at this test's
  // backend, so they are put back for the tests that follow.
  ~BatchUploadScreenTest() override { AppSettings::restoreDefaults(); }

  BatchUploadScreen& open() {
    auto page = buildBatchUploadScreen();
    // The builder returns a more general page type. The concrete pointer is taken before the page
    // is moved into the navigator, and is good only while the page stays there.
    auto* screen = dynamic_cast<BatchUploadScreen*>(page.get());
    EXPECT_NE(screen, nullptr);
    shell->navigator().push(std::move(page));
    test::pumpPending();
    return *screen;
  }

  std::filesystem::path file(const std::string& name, std::uint64_t size) {
    // Only up to 64 bytes are written and resizing does the rest, so a large file costs little to
    // make.
    const auto path = files.path() / name;
    { std::ofstream(path, std::ios::binary) << std::string(std::min<std::uint64_t>(size, 64), 'v'); }
    // The temporary stream is already closed here, so its bytes are in the file before the length
    // is set. A 300-byte file ends up as 64 times 'v' and 236 zero bytes.
    std::filesystem::resize_file(path, size);
    return path;
  }
  void pick(BatchUploadScreen& page, std::vector<std::filesystem::path> paths) {
    const auto before = page.queue().items().size();
    // Queued before the click, because the click is what opens the dialog that consumes the
    // answer.
    chooser->queueAnswer(std::move(paths));
    page.addButton().clicked();
    // Waits for the queue to grow, so an empty list of paths would run into the timeout.
    ASSERT_TRUE(test::pumpUntil([&] { return page.queue().items().size() > before; }));
  }
  std::vector<test::RecordedRequest> requestsUnder(const std::string& method, const std::string& prefix) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (r.method == method && r.path.rfind(prefix, 0) == 0) found.push_back(r);
    }
    return found;
  }
  // Also false when the top page is of another type.
  bool pageIsOpen() const { return dynamic_cast<BatchUploadScreen*>(topPage()) != nullptr; }

  std::shared_ptr<services::FakeFileChooser> chooser = std::make_shared<services::FakeFileChooser>();
  test::TempDir files;
};

TEST(BatchUploadScreenTexts, TitlesSizesAndTags) {
  // The last extension is dropped, '_' and '-' become spaces and the ends are trimmed. When
  // nothing is left, as with "__.mp4", the whole file name is the title; ".mp4" stays whole too.
  const std::pair<const char*, const char*> titles[] = {
      {"nr_10-intro.mp4", "nr 10 intro"},
      {".mp4", ".mp4"},
      {"a.b.mp4", "a.b"},
      {"  -_x_-  .mov", "x"},
      {"__.mp4", "__.mp4"},
      {"sem-extensao", "sem extensao"},
  };
  for (const auto& [name, title] : titles) EXPECT_EQ(BatchUploadScreen::titleFromFileName(name), title) << name;

  // The unit is chosen from the byte count before rounding. 1048575 is below 1048576 and stays in
  // KB, where 1023.999 rounds to "1024.0 KB"; one byte more gives "1.0 MB".
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {0, "0.0 KB"}, {1536, "1.5 KB"}, {157286400, "150.0 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(BatchUploadScreen::formatSize(bytes), text) << bytes;

  using Tags = std::vector<std::string>;
  // Split at commas, then trimmed, and empty pieces are dropped; spaces inside a tag are kept.
  EXPECT_EQ(BatchUploadScreen::tagsFromText("a, ,b"), (Tags{"a", "b"}));
  EXPECT_EQ(BatchUploadScreen::tagsFromText(" Treinamento 2026 , NR-10,"), (Tags{"Treinamento 2026", "NR-10"}));
  EXPECT_EQ(BatchUploadScreen::tagsFromText("   "), Tags{});
  EXPECT_EQ(BatchUploadScreen::tagsFromText(","), Tags{});
}

TEST_F(BatchUploadScreenTest, PickedFilesBecomeCardsWithTheBatchDefaults) {
  auto& page = open();
  EXPECT_TRUE(shows(page, "Nenhum vídeo selecionado para o lote"));
  EXPECT_FALSE(page.primaryButton().is_visible());
  // Clearing an empty queue must change nothing.
  page.clearButton().clicked();
  EXPECT_TRUE(page.queue().items().empty());

  page.tagsField().set_text("NR-10, Operações");

  const auto intro = file("nr_10-intro.mp4", 1048576);
  pick(page, {intro, file(".mp4", 1048575)});
  // Picking the same file again adds a third item with an id of its own, so files are not merged
  // by path.
  pick(page, {intro});

  const auto items = page.queue().items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(items[0]->id, items[2]->id);
  EXPECT_EQ(items[0]->id.rfind("item_", 0), 0u);
  EXPECT_EQ(items[0]->title, "nr 10 intro");
  EXPECT_EQ(items[1]->title, ".mp4");
  EXPECT_EQ(items[0]->tags, (std::vector<std::string>{"NR-10", "Operações"}));
  for (const char* text : {"nr 10 intro", "nr_10-intro.mp4 • 1.0 MB", ".mp4 • 1024.0 KB", "Na Fila",
                           "Vídeos Selecionados (3)", "INICIAR UPLOAD DE 3 VÍDEOS"}) {
    EXPECT_TRUE(shows(page, text)) << text;
  }
  EXPECT_FALSE(shows(page, "Nenhum vídeo selecionado para o lote"));

  // A later edit of the default tags reaches every item.
  page.tagsField().set_text("Integração");
  // The vector was copied before the edit, but it holds pointers to the queue's own items, so the
  // new tags show through it.
  for (const auto& item : items) EXPECT_EQ(item->tags, std::vector<std::string>{"Integração"});

  // The local vector keeps its three entries after the removal; only the queue goes down to two.
  ASSERT_NE(page.removeButtonOf(items[1]->id), nullptr);
  page.removeButtonOf(items[1]->id)->clicked();
  EXPECT_EQ(page.queue().items().size(), 2u);
  EXPECT_TRUE(shows(page, "INICIAR UPLOAD DE 2 VÍDEOS"));
}

TEST_F(BatchUploadScreenTest, ActionAreaFollowsFailures) {
  auto& page = open();
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i <= 5; ++i) paths.push_back(file("clip" + std::to_string(i) + ".mp4", 100));
  pick(page, paths);
  EXPECT_EQ(page.primaryButton().get_label(), "INICIAR UPLOAD DE 5 VÍDEOS");
  EXPECT_TRUE(page.primaryButton().get_sensitive());
  EXPECT_FALSE(page.secondaryButton().is_visible());

  auto items = page.queue().items();
  // The failures are written straight into the items, so no upload runs in this test.
  for (int i = 0; i < 3; ++i) {
    items[i]->status = BatchItemStatus::failed;
    items[i]->error = "Exception: Cloudinary chunked upload failed (500): <b>x</b>";
  }
  // Writing to an item's fields tells nobody; this call is what makes the page rebuild its labels
  // and buttons.
  page.queue().notifyListeners();
  // Only the failed items are counted, 3 of the 5, although the other two have not been uploaded
  // either.
  EXPECT_EQ(page.primaryButton().get_label(), "REENVIAR APENAS OS 3 VÍDEOS COM FALHA");
  EXPECT_TRUE(page.primaryButton().get_sensitive());
  EXPECT_EQ(page.secondaryButton().get_label(), "Limpar e Recomeçar");
  EXPECT_TRUE(page.secondaryButton().is_visible());
  EXPECT_TRUE(shows(page, "Falha"));
  // The tags must come out as plain characters, not as formatting.
  EXPECT_TRUE(shows(page, "Exception: Cloudinary chunked upload failed (500): <b>x</b>"));

  page.secondaryButton().clicked();
  EXPECT_TRUE(page.queue().items().empty());
  EXPECT_TRUE(shows(page, "Nenhum vídeo selecionado para o lote"));
}

TEST_F(BatchUploadScreenTest, RunShowsProgressThenCommitsWithTheDefaultsAndFinishes) {
  // Keeps the uploads unanswered, so the run stays in its uploading state while the page is
  // inspected.
  backend.on("POST", kMediaUpload, Reply::never());
  // Both held uploads get the same answer, which the catalogue would refuse
  // as a duplicate.
  backend.on("POST", kCommit, Reply::json(201, Json{{"created", Json::array()}}));
  auto& page = open();
  page.tagsField().set_text("a, ,b");
  page.visibilitySwitch().set_active(true);
  pick(page, {file("nr_10-intro.mp4", 300), file("segundo.mp4", 200)});

  page.primaryButton().clicked();
  // Two requests while neither has been answered show that both files are uploading at the same
  // time.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsUnder("POST", "/v1_1/").size() == 2; }));
  EXPECT_EQ(page.primaryButton().get_label(), "CANCELAR PROCESSO EM LOTE");
  EXPECT_FALSE(page.addButton().get_sensitive());
  // A card has no remove button during a run, so the lookup gives null instead of a disabled
  // button.
  EXPECT_EQ(page.removeButtonOf(page.queue().items()[0]->id), nullptr);
  EXPECT_TRUE(shows(page, "0%"));

  // Progress steps move only their card's bar and the batch's, on the next
  // frame, however many came in between.
  const auto moving = page.queue().items()[0];
  Gtk::ProgressBar* bar = page.progressBarOf(moving->id);
  ASSERT_NE(bar, nullptr);
  for (double step : {0.1, 0.3, 0.5}) {
    moving->progress = step;
    page.queue().signalProgress().emit(moving);
  }
  // The loop has not turned since the three signals, so the bar still has its old value.
  EXPECT_DOUBLE_EQ(bar->get_fraction(), 0.0) << "not before the frame";
  // The exact comparison works because 0.5 has an exact binary form. The earlier steps, 0.1 and
  // 0.3, are overtaken by the last one.
  ASSERT_TRUE(test::pumpUntil([&] { return bar->get_fraction() == 0.5; }));
  EXPECT_TRUE(shows(page, "50%"));
  EXPECT_TRUE(shows(page, "25%")) << "the batch's bar: one of two at half";

  // The real upload route answers from now on; held ones get a reply each.
  test::installUploadSampleData(backend);
  backend.answerHeld(Reply::json(200, Json{{"public_id", "videos/held"}, {"secure_url", "https://m.example/h.mp4"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return shows(page, "Lote Concluído com Sucesso!"); }));
  EXPECT_TRUE(shows(page,
                    "Todos os 2 vídeos foram registrados com sucesso e estão sendo processados pela IA em "
                    "segundo plano."));
  EXPECT_TRUE(shows(page, "100%"));
  EXPECT_EQ(page.primaryButton().get_label(), "CONCLUIR E VER VÍDEOS NO PAINEL");
  EXPECT_EQ(page.secondaryButton().get_label(), "Enviar Outro Lote de Vídeos");
  EXPECT_FALSE(page.addButton().get_sensitive());

  const auto commits = requestsUnder("POST", kCommit);
  // One commit covers the whole batch, however many videos it has.
  ASSERT_EQ(commits.size(), 1u);
  const Json body = commits[0].json();
  // With no department chosen the default is null, while each video's own list is an empty array,
  // as checked below.
  EXPECT_EQ(body["defaultDepartment"], Json());
  EXPECT_EQ(body["defaultTags"], Json({"a", "b"}));
  EXPECT_EQ(body["isVisible"], true);
  EXPECT_EQ(body["videos"][0]["titulo"], "nr 10 intro");
  EXPECT_EQ(body["videos"][0]["tags"], Json({"a", "b"}));
  EXPECT_EQ(body["videos"][0]["targetedDepartments"], Json::array());

  // The same button starts, cancels and finishes a batch depending on the state. After the success
  // it closes the page.
  page.primaryButton().clicked();
  test::pumpPending();
  EXPECT_FALSE(pageIsOpen());
}

TEST_F(BatchUploadScreenTest, DepartmentChoiceRewritesEveryItemAndReachesTheCommit) {
  // The departments are read after the first frame; held here, whatever the
  // machine's speed, so the page is seen without them first.
  backend.on("GET", "/api/b2b/company/departments", Reply::never());
  auto& page = open();
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsUnder("GET", "/api/b2b/company/departments").empty(); }));
  EXPECT_FALSE(page.departmentChoice().is_visible());
  backend.answerHeld(Reply::json(200, Json{"Operações", "", "Vendas"}));
  // The empty name is left out.
  ASSERT_TRUE(test::pumpUntil([&] { return page.departmentChoice().is_visible(); }));
  // With the empty name dropped the list is "Operações", "Vendas", so index 1 is "Vendas". Had it
  // been kept, index 1 would be the empty name.
  page.departmentChoice().set_active(1);
  pick(page, {file("um.mp4", 100), file("dois.mp4", 100)});
  const auto items = page.queue().items();
  EXPECT_EQ(items[0]->department, "Vendas");

  page.departmentChoice().set_active(0);
  // Items already in the queue follow a later choice as well, not just those picked after it.
  for (const auto& item : items) EXPECT_EQ(item->department, "Operações");
  page.primaryButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return shows(page, "Lote Concluído com Sucesso!"); }));
  const Json body = requestsUnder("POST", kCommit).at(0).json();
  EXPECT_EQ(body["defaultDepartment"], "Operações");
  // The second video is checked to show that the choice reaches more than the first entry.
  EXPECT_EQ(body["videos"][1]["targetedDepartments"], Json({"Operações"}));
}

TEST_F(BatchUploadScreenTest, CancelledRunCannotStartAgainUntilItsCommitHasAnswered) {
  backend.on("POST", kCommit, Reply::never());
  auto& page = open();
  pick(page, {file("um.mp4", 100), file("dois.mp4", 100)});
  page.primaryButton().clicked();
  // The cancel must come after the commit has been sent, when the request can no longer be taken
  // back.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsUnder("POST", kCommit).size() == 1; }));

  // During a run the same button cancels, so this second click stops the batch instead of starting
  // another.
  page.primaryButton().clicked();
  EXPECT_EQ(page.primaryButton().get_label(), "INICIAR UPLOAD DE 2 VÍDEOS");
  // The label already offers a new start, but the button stays disabled while the old commit is
  // unanswered; a new run could register the same videos twice.
  EXPECT_FALSE(page.primaryButton().get_sensitive());
  EXPECT_FALSE(shows(page, "Lote Concluído com Sucesso!"));
  // The resting button says why.
  const std::string waiting = "Aguardando o lote cancelado terminar os envios em andamento...";
  EXPECT_TRUE(page.waitReason().is_visible());
  EXPECT_EQ(page.waitReason().get_text(), waiting);
  EXPECT_EQ(page.primaryButton().get_tooltip_text(), waiting);

  backend.answerHeld(Reply::json(201, Json{{"created", Json::array()}}));
  // The answer to the cancelled run still counts: its videos were registered, so the page reports
  // success.
  ASSERT_TRUE(test::pumpUntil([&] { return shows(page, "Lote Concluído com Sucesso!"); }));
  EXPECT_FALSE(page.waitReason().is_visible());
  page.secondaryButton().clicked();
  EXPECT_TRUE(page.queue().items().empty());
}

TEST_F(BatchUploadScreenTest, SignedOutBeforeTheCommitShowsNoSuccess) {
  backend.on("POST", kMediaUpload, Reply::never());
  auto& page = open();
  pick(page, {file("um.mp4", 100)});
  page.primaryButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsUnder("POST", "/v1_1/").size() == 1; }));
  // The session ends while the upload is held, so the upload finishes with nobody signed in.
  test::await(sl().get<services::AuthService>()->logout());
  backend.answerHeld(Reply::json(200, Json{{"public_id", "videos/u"}, {"secure_url", "https://m.example/u.mp4"}}));
  // Waits for the run to end; checking for a missing commit any earlier would prove nothing.
  ASSERT_TRUE(test::pumpUntil([&] { return !page.queue().isBusy(); }));

  EXPECT_TRUE(requestsUnder("POST", kCommit).empty());
  EXPECT_FALSE(shows(page, "Lote Concluído com Sucesso!"));
  // The item goes back to waiting, neither failed nor finished, so the batch can be started again.
  EXPECT_EQ(page.primaryButton().get_label(), "INICIAR UPLOAD DE 1 VÍDEOS");
  EXPECT_TRUE(page.primaryButton().get_sensitive());
}

TEST_F(BatchUploadScreenTest, ClosedPageStillCommitsAndClearStopsTransfers) {
  backend.on("POST", kMediaUpload, Reply::never());
  {
    // The inner scope ends the reference together with the page, which is popped below while its
    // upload is still held.
    auto& page = open();
    pick(page, {file("um.mp4", 100)});
    page.primaryButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsUnder("POST", "/v1_1/").size() == 1; }));
    shell->navigator().pop();
    test::pumpPending();
  }
  backend.answerHeld(Reply::json(200, Json{{"public_id", "videos/u"}, {"secure_url", "https://m.example/u.mp4"}}));
  // The commit is sent although the page is gone, so the run does not depend on the page being
  // open.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsUnder("POST", kCommit).size() == 1; }));

  auto& page = open();
  pick(page, {file("dois.mp4", 100)});
  page.primaryButton().clicked();
  // The first page's upload is still among the recorded requests, so 2 means one new upload.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsUnder("POST", "/v1_1/").size() == 2; }));
  page.clearButton().clicked();
  EXPECT_TRUE(shows(page, "Nenhum vídeo selecionado para o lote"));
  // The second upload is never answered, so the queue can come to rest only because clearing
  // stopped the transfer.
  ASSERT_TRUE(test::pumpUntil([&] { return !page.queue().isBusy(); }));
  // The one commit is the first page's; the cleared batch adds none.
  EXPECT_EQ(requestsUnder("POST", kCommit).size(), 1u);
}

}  // namespace
}  // namespace quorlen::app
