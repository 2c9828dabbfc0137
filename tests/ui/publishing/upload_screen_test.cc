/*
 * Takes the publishing page from the file pick to the saved record against a scripted backend, and
 * checks what is sent, in what order, and what the user is told. A test signs in with
 * startSignedIn, shows the page with open, picks a file, fills in the form and presses publish.
 * The page's outcome arrives through the task in result, while the request log and the snack bar
 * show how the run went. Loops that reuse one signed-in app reset the backend along the way, since
 * the log would otherwise carry an earlier case's traffic into later checks.
 */
#include "app/creation/upload_screen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/app_config.h"
#include "app/core/services/auth_service.h"
#include "app/feed/video_preload_service.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/fake_media_player_factory.h"
#include "platform/media/mpv_player_factory.h"
#include "platform/media/testing/clip_encoder.h"
#include "platform/services/fake_file_chooser.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using test::RecordedRequest;
using test::Reply;
using test::UploadTarget;
using Json = nlohmann::json;

// Used for SCOPED_TRACE, so a failure in a loop over both targets says which one it was.
const char* targetName(UploadTarget target) {
  return target == UploadTarget::ObjectStore ? "object store" : "media service";
}

// The publishing page pushed above the signed-in home, with the file dialog,
// the players and the upload routes under the test's control.
class UploadScreenTest : public RootViewTest {
 protected:
  UploadScreenTest() {
    AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    // The settings are shared by the whole process, which is why the destructor puts the defaults
    // back.
    AppSettings::replace(settings);
    chooser = std::make_shared<services::FakeFileChooser>();
  }
  // The order matters: the task of a page that may still be open is dropped first, then the app is
  // stopped, and the settings change back once nothing is running on them.
  ~UploadScreenTest() override {
    result.reset();
    stop();
    AppSettings::restoreDefaults();
  }

  // Starts the app signed in; players come from `factory` (fakes by default).
  void startSignedIn(UploadTarget target, std::shared_ptr<media::MediaPlayerFactory> factory = nullptr,
                     const std::string& email = "ana@quorlen.demo") {
    test::installCatalogueSampleData(backend);
    routes.emplace(test::installUploadSampleData(backend, target));
    // The fake dialog and the player factory go in before start, so the app cannot take up the
    // real ones first.
    sl().registerInstance<services::FileChooser>(chooser);
    if (!factory) factory = fakes;
    sl().get<services::VideoPreloadService>()->setPlayerFactory(std::move(factory));
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    // A failed ASSERT leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
    std::optional<std::string> error = test::await(hub().login(email, kPassword));
    ASSERT_EQ(error, std::nullopt);
    test::pumpPending();
  }

  // Forgets every request and every upload, with the demo data back.
  void resetBackend(UploadTarget target) {
    // The reset comes first because it would wipe sample data installed before it. Replies that a
    // test has set for a single case have to be set again afterwards.
    backend.reset();
    test::installSampleData(backend);
    test::installCatalogueSampleData(backend);
    routes.emplace(test::installUploadSampleData(backend, target));
  }

  services::AuthService& hub() { return *sl().get<services::AuthService>(); }
  ui::Navigator& navigator() { return app->shell()->navigator(); }
  ui::Messenger& messenger() { return app->shell()->messenger(); }

  // Replaces the task of an earlier page, so that page should have finished first. The preview
  // runs on the fake clock unless another is passed. It throws because the fatal gtest assertions
  // need a function that returns void.
  UploadScreen& open(async::Clock* previewClock = nullptr) {
    result.emplace(
        navigator().pushForResult<bool>(std::make_unique<UploadScreen>(previewClock ? *previewClock : clock)));
    test::pumpPending();
    auto* screen = dynamic_cast<UploadScreen*>(&navigator().top()->page());
    if (!screen) throw std::runtime_error("the publishing page is not on top");
    return *screen;
  }

  // Sets the length without writing any content, so that files of up to 100 MiB cost little time,
  // and on file systems with sparse files little space. A file of the same name is truncated
  // first, which lets loops reuse a name.
  std::filesystem::path sparseFile(const std::string& name, std::uintmax_t size) {
    const auto path = files.path() / name;
    { std::ofstream(path, std::ios::binary); }
    // The stream's block has ended, so the file is already closed when its size changes.
    std::filesystem::resize_file(path, size);
    return path;
  }

  // Picks the file through the dialog and lets a fake player's preview run
  // to its end (the 1500 ms pass on the fake clock).
  void pickWithFakePlayer(UploadScreen& screen, const std::filesystem::path& path) {
    // The answer must be in the queue before pickVideo asks the dialog for a file.
    chooser->queueAnswer(path);
    screen.pickVideo();
    // The page's own player: the home page behind it makes players too.
    auto player = std::dynamic_pointer_cast<media::FakeMediaPlayer>(screen.player());
    ASSERT_TRUE(player);
    ASSERT_TRUE(test::pumpUntil([&] { return screen.pickedFile() && screen.pickedFile()->path == path; }));
    // The clock may move only after playback has begun, or the 1500 ms would pass before the
    // preview waits for them. A preview that has already ended, as after a failed open, never
    // plays and must not block here.
    ASSERT_TRUE(test::pumpUntil([&] {
      const auto& calls = player->calls();
      return std::find(calls.begin(), calls.end(), "play") != calls.end() || !screen.previewRunning();
    }));
    clock.advance(1500ms);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen.previewRunning(); }));
  }

  // A message that is already showing counts at once. Each poll that finds a different one moves
  // the fake clock by 5 seconds, and with it whatever else runs on that clock.
  bool waitForMessage(const std::string& text) {
    return test::pumpUntil([&] {
      if (messenger().isShowing() && messenger().currentText() == text) return true;
      // Earlier messages go by on the fake clock.
      if (messenger().isShowing()) clock.advance(5s);
      return false;
    });
  }

  // Matches by the start of the path, so a search for /videos also finds longer paths such as
  // /videos/check-title. Callers that need the exact path have to compare it again.
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& prefix) const {
    std::vector<RecordedRequest> found;
    for (const auto& r : backend.requests()) {
      if (r.method == method && r.path.rfind(prefix, 0) == 0) found.push_back(r);
    }
    return found;
  }
  // The requests of publishing, in order, as "METHOD /path".
  std::vector<std::string> publishingTrail() const {
    std::vector<std::string> trail;
    for (const auto& r : backend.requests()) {
      const bool upload = r.path.rfind("/v1_1/", 0) == 0 || r.path.rfind("/object-store/", 0) == 0;
      if (r.path == "/videos/check-title" || r.path == "/cloudinary/signature" || upload ||
          (r.method == "POST" && r.path == "/videos")) {
        // Object store paths go on with a bucket and a key; cutting them off lets a test compare
        // the trail with a fixed list.
        std::string path = r.path.rfind("/object-store/", 0) == 0 ? "/object-store" : r.path;
        trail.push_back(r.method + " " + path);
      }
    }
    return trail;
  }
  // Walks the log backwards and so returns the newest record. The second path test drops requests
  // that merely start with /videos. The result is empty when nothing was saved, and a body that is
  // not JSON throws.
  std::optional<Json> savedRecord() const {
    auto saves = requestsTo("POST", "/videos");
    for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
      if (it->path == "/videos") return Json::parse(it->body);
    }
    return std::nullopt;
  }
  // Asks done first, so await is reached only with a finished task and does not block the polling
  // loops that call this.
  bool closedWith(bool value) { return result && result->done() && test::await(*result) == std::optional<bool>(value); }

  std::shared_ptr<services::FakeFileChooser> chooser;
  std::shared_ptr<media::FakeMediaPlayerFactory> fakes = std::make_shared<media::FakeMediaPlayerFactory>();
  std::optional<test::UploadRoutes> routes;
  // The outer optional is empty until open is called; the inner one allows for a page that closes
  // without a value.
  std::optional<async::Task<std::optional<bool>>> result;
  test::TempDir files;
};

// The real engine draws the preview into the page and captures the frame; the
// run then sends, in order, the title check, the thumbnail, the video and the
// record, on either upload path.
TEST_F(UploadScreenTest, PublishesWithARealPreviewFrameInOrderOnBothUploadPaths) {
  // The cached clip is copied under a known name, because the label and the thumbnail's file name
  // checked below derive from it: clip.mp4 gives thumb_clip.jpg.
  const auto clip = media::ClipEncoder::cached(test::buildDir() / "test-media");
  const auto path = files.path() / "clip.mp4";
  std::filesystem::copy_file(clip, path);
  media::PlayerSettings quiet;
  // The null output of mpv plays without a sound device.
  quiet.audioOutput = "null";
  auto engine = std::make_shared<media::MpvPlayerFactory>(quiet);
  for (UploadTarget target : {UploadTarget::MediaService, UploadTarget::ObjectStore}) {
    SCOPED_TRACE(targetName(target));
    // The first pass starts the app and signs in; the second keeps both and changes just the
    // upload routes.
    if (target == UploadTarget::MediaService) {
      startSignedIn(target, engine);
    } else {
      routes.emplace(test::installUploadSampleData(backend, target));
    }
    const std::string title = target == UploadTarget::MediaService ? "T" : "T2";
    // The real engine plays in real time, so the preview needs the system clock; the fake one
    // stands still until a test advances it.
    UploadScreen& screen = open(&async::Clock::system());
    chooser->queueAnswer(path);
    screen.pickVideo();
    ASSERT_TRUE(test::pumpUntil([&] { return screen.pickedFile() && !screen.previewRunning(); }));
    ASSERT_TRUE(screen.thumbnail()) << logs.joined();
    const std::string& jpeg = *screen.thumbnail();
    // Makes the two reads below valid. A JPEG begins with the bytes FF D8, which shows that an
    // encoded picture was captured.
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    EXPECT_EQ(screen.fileNameLabel().get_text(), "clip.mp4");
    EXPECT_EQ(screen.filePathLabel().get_text(), path.string());
    EXPECT_TRUE(logs.contains("🎬 Abrindo vídeo para preview: file://" + path.string()));

    // Forgets the traffic from sign-in and from opening the page, so the trail starts with the
    // press on publish.
    resetBackend(target);
    screen.titleEntry().set_text(title);
    // The blank entry between the commas is dropped: "a, ,b" is saved as the two tags a and b.
    screen.tagsEntry().set_text("a, ,b");
    screen.publishButton().clicked();
    ASSERT_TRUE(waitForMessage("Vídeo publicado com sucesso!"));
    ASSERT_TRUE(test::pumpUntil([&] { return closedWith(true); }));

    // Each upload asks for a signature of its own, hence two signature requests per run. The media
    // service has separate image and video paths, while the object store gets two PUTs that differ
    // in content, with the thumbnail first.
    const std::vector<std::string> expected =
        target == UploadTarget::MediaService
            ? std::vector<std::string>{"GET /videos/check-title",
                                       "GET /cloudinary/signature",
                                       "POST /v1_1/quorlen-demo/image/upload",
                                       "GET /cloudinary/signature",
                                       "POST /v1_1/quorlen-demo/video/upload",
                                       "POST /videos"}
            : std::vector<std::string>{"GET /videos/check-title",   "GET /cloudinary/signature", "PUT /object-store",
                                       "GET /cloudinary/signature", "PUT /object-store",         "POST /videos"};
    EXPECT_EQ(publishingTrail(), expected);
    const RecordedRequest check = requestsTo("GET", "/videos/check-title").at(0);
    EXPECT_EQ(check.queryValue("title"), title);
    EXPECT_TRUE(check.header("Authorization").has_value());
    EXPECT_EQ(check.header("x-api-key"), hub().currentApiKey());

    std::string sentThumbnail;
    // The media service receives the picture as the "file" part of a multipart form, the object
    // store as the whole body of the first PUT.
    if (target == UploadTarget::MediaService) {
      const RecordedRequest thumb = requestsTo("POST", "/v1_1/quorlen-demo/image/upload").at(0);
      for (const auto& part : thumb.parts) {
        if (part.name == "file") {
          EXPECT_EQ(part.fileName, "thumb_clip.jpg");
          sentThumbnail = part.body;
        }
        if (part.name == "folder") {
          EXPECT_EQ(part.body, "thumbnails");
        }
      }
    } else {
      const RecordedRequest thumb = requestsTo("PUT", "/object-store/").at(0);
      EXPECT_EQ(thumb.header("Content-Type"), "image/jpeg");
      sentThumbnail = thumb.body;
    }
    EXPECT_EQ(sentThumbnail, jpeg);

    auto record = savedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["titulo"], title);
    EXPECT_EQ((*record)["tags"], Json::array({"a", "b"}));
    // No link was entered, and the record says so with null, not with an empty string.
    EXPECT_TRUE((*record)["shoppableLink"].is_null());
    EXPECT_TRUE((*record)["thumbnailUrl"].is_string());
    EXPECT_FALSE((*record)["public_id"].get<std::string>().empty());
  }
}

// "Cancelar Envio" while the file streams closes the transfer: the backend
// gets a body cut short and no record is saved.
TEST_F(UploadScreenTest, CancelWhileTheFileStreamsCutsItShortAndSavesNothing) {
  startSignedIn(UploadTarget::ObjectStore);
  UploadScreen& screen = open();
  // 48 MiB stays under the page's limit of 100 MiB and is large enough for progress to be reported
  // while the body is still being sent.
  pickWithFakePlayer(screen, sparseFile("long.mp4", 48u << 20));
  screen.titleEntry().set_text("Longo");
  // Cancelling from the progress signal puts the press in the middle of the transfer without
  // relying on time. At 0 nothing has been sent yet and at 1 there is nothing left to cut short,
  // so both are left out.
  sigc::connection pressing = screen.progressBar().property_fraction().signal_changed().connect([&] {
    const double fraction = screen.progressBar().get_fraction();
    if (fraction > 0 && fraction < 1) screen.cancelButton().clicked();
  });
  screen.publishButton().clicked();
  ASSERT_TRUE(waitForMessage("Envio cancelado."));
  // The handler refers to locals of this test and must not outlive the part that needs it.
  pressing.disconnect();
  EXPECT_EQ(messenger().currentBackground(), ui::colors::orange);
  ASSERT_TRUE(backend.waitForCutShort(1));
  EXPECT_EQ(backend.cutShortRequests().at(0).method, "PUT");
  // A save sent in spite of the cancel would need a moment to arrive; this exchange gives it that
  // moment before its absence is checked.
  backend.roundTrip();
  EXPECT_FALSE(savedRecord());
  EXPECT_FALSE(screen.isUploading());
  EXPECT_TRUE(screen.publishButton().is_visible());
  EXPECT_FALSE(result->done()) << "a cancelled run leaves the page open";
}

// Between two chunks, a cancel ends the chunked transfer before the next one.
TEST_F(UploadScreenTest, CancelBetweenChunksSendsNoFurtherChunkAndSavesNothing) {
  startSignedIn(UploadTarget::MediaService);
  UploadScreen& screen = open();
  // The file must be larger than one chunk, otherwise the single POST expected below would be the
  // complete upload and prove nothing about the cancel.
  pickWithFakePlayer(screen, sparseFile("long.mp4", 14u << 20));
  screen.titleEntry().set_text("Em partes");
  sigc::connection pressing = screen.progressBar().property_fraction().signal_changed().connect([&] {
    // The first progress above 0 presses cancel, so the chunk sent up to then has to remain the
    // last.
    if (screen.progressBar().get_fraction() > 0) screen.cancelButton().clicked();
  });
  screen.publishButton().clicked();
  ASSERT_TRUE(waitForMessage("Envio cancelado."));
  pressing.disconnect();
  backend.roundTrip();
  EXPECT_EQ(requestsTo("POST", "/v1_1/quorlen-demo/video/upload").size(), 1u);
  EXPECT_FALSE(savedRecord());
}

// A cancel during the title check: the thumbnail still goes (it carries no
// token) but the video never leaves the disk, and nothing is saved.
TEST_F(UploadScreenTest, CancelDuringTheTitleCheckNeverSendsTheVideo) {
  for (UploadTarget target : {UploadTarget::MediaService, UploadTarget::ObjectStore}) {
    SCOPED_TRACE(targetName(target));
    if (target == UploadTarget::MediaService) {
      startSignedIn(target);
    } else {
      routes.emplace(test::installUploadSampleData(backend, target));
    }
    UploadScreen& screen = open();
    pickWithFakePlayer(screen, sparseFile("clip.mp4", 4096));
    screen.titleEntry().set_text("Cancelado");
    backend.on("GET", "/videos/check-title", Reply::never());
    // The run's first request raises the count by one. Waiting for it means that cancel is pressed
    // after the run has begun, with the title check held open.
    const size_t before = backend.requestCount();
    screen.publishButton().clicked();
    ASSERT_TRUE(backend.waitForRequests(before + 1));
    screen.cancelButton().clicked();
    // "Available" is the answer that would let the run go on, so the cancel alone has to keep the
    // video back.
    backend.answerHeld(Reply::json(200, {{"available", true}}));
    ASSERT_TRUE(waitForMessage("Envio cancelado."));
    backend.roundTrip();
    const auto uploads =
        target == UploadTarget::MediaService ? requestsTo("POST", "/v1_1/") : requestsTo("PUT", "/object-store/");
    ASSERT_EQ(uploads.size(), 1u) << "only the thumbnail";
    // The object store uses the same kind of path for both files, so the content type identifies
    // the thumbnail; the media service shows it in the path.
    EXPECT_TRUE(target == UploadTarget::ObjectStore ? uploads[0].header("Content-Type") == "image/jpeg"
                                                    : uploads[0].path.find("/image/") != std::string::npos);
    EXPECT_FALSE(savedRecord());
    // Brings back the normal title check, which the loop had set to never answer. The second pass
    // uses the object store, hence this target.
    resetBackend(UploadTarget::ObjectStore);
    navigator().pop(false);
    // The next open replaces result, so the closing page has to finish first.
    ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
    messenger().clearSnackBars();
  }
}

// A connection the backend drops is a failure, not a cancellation.
TEST_F(UploadScreenTest, ADroppedConnectionShowsItsFailureInRed) {
  startSignedIn(UploadTarget::ObjectStore);
  UploadScreen& screen = open();
  pickWithFakePlayer(screen, sparseFile("clip.mp4", 4096));
  screen.titleEntry().set_text("Queda");
  // The thumbnail PUT goes through; the video's connection is dropped.
  backend.onSequence("PUT", "/object-store/:bucket/:key", {Reply::empty(200), Reply::closeConnection()});
  screen.publishButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return messenger().isShowing(); }));
  // The failure's wording is left open: it must have some text, and that text must not be the one
  // for a cancelled run.
  EXPECT_NE(messenger().currentText(), "Envio cancelado.");
  EXPECT_FALSE(messenger().currentText().empty());
  EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
  EXPECT_FALSE(savedRecord());
  EXPECT_FALSE(screen.isUploading());
}

// Only a clear "taken" or a refusal (4xx) stops a run, and only "taken" says
// the title is taken; a failing or unreachable check leaves the judgement to
// the save.
TEST_F(UploadScreenTest, OnlyATakenTitleOrARefusedCheckStopsTheRun) {
  // One outcome of the title check: its reply, whether the run still gets as far as the record,
  // and the message if it stops. stopText stays empty for the cases that publish.
  struct Case {
    const char* name;
    Reply reply;
    bool publishes;
    std::string stopText;
  };
  const std::string taken = "Já existe um vídeo com este título. Por favor, escolha um título único.";
  const std::string unchecked = "Não foi possível verificar o título. Tente novamente.";
  const std::vector<Case> cases = {
      {"available", Reply::json(200, {{"available", true}}), true, ""},
      {"taken", Reply::json(200, {{"available", false}}), false, taken},
      // A refusal says nothing about the title.
      {"not found", Reply::json(404, {{"error", "Not found"}}), false, unchecked},
      {"signed out", Reply::json(401, {{"error", "Unauthorized"}}), false, unchecked},
      {"server failure", Reply::json(500, {{"error", "boom"}}), true, ""},
      {"no reply", Reply::closeConnection(), true, ""},
  };
  startSignedIn(UploadTarget::ObjectStore);
  // Numbers the titles from "Caso 1" to "Caso 6", so a saved record can be tied to its own case.
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadScreen& screen = open();
    pickWithFakePlayer(screen, sparseFile("clip.mp4", 4096));
    const std::string title = "Caso " + std::to_string(++run);
    screen.titleEntry().set_text(title);
    // Overrides the sample reply for this case alone; resetBackend at the end of the loop restores
    // it.
    backend.on("GET", "/videos/check-title", c.reply);
    screen.publishButton().clicked();
    if (c.publishes) {
      ASSERT_TRUE(waitForMessage("Vídeo publicado com sucesso!"));
      ASSERT_TRUE(test::pumpUntil([&] { return closedWith(true); }));
      ASSERT_TRUE(savedRecord());
      EXPECT_EQ((*savedRecord())["titulo"], title);
    } else {
      ASSERT_TRUE(waitForMessage(c.stopText));
      EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
      backend.roundTrip();
      // Each upload starts by asking for a signature, so without such a request neither the
      // thumbnail nor the video was begun.
      EXPECT_TRUE(requestsTo("GET", "/cloudinary/signature").empty()) << "nothing is uploaded";
      EXPECT_FALSE(screen.isUploading());
      // A stopped run leaves the page open, unlike a successful one, which closes it with true;
      // here the test has to close it.
      navigator().pop(false);
      ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
    }
    messenger().clearSnackBars();
    resetBackend(UploadTarget::ObjectStore);
  }
}

// A run works on the form as it was at its start; closing the page in the
// middle lets the transfer and the save finish without a word.
TEST_F(UploadScreenTest, EditsAndClosingDuringTheTransferChangeNothingSent) {
  startSignedIn(UploadTarget::ObjectStore);
  UploadScreen& screen = open();
  pickWithFakePlayer(screen, sparseFile("clip.mp4", 4096));
  screen.titleEntry().set_text("Original");
  screen.tagsEntry().set_text("x");
  // Holds each PUT until it is answered: the thumbnail's stays open while the form is edited, the
  // video's while the page is closed.
  backend.on("PUT", "/object-store/:bucket/:key", Reply::never());
  screen.publishButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("PUT", "/object-store/").size() == 1; }));
  screen.titleEntry().set_text("Mudado");
  screen.tagsEntry().set_text("y");
  // Lets the thumbnail through. The route still never answers, so the video's PUT that follows is
  // held in turn.
  backend.answerHeld(Reply::empty(200));
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("PUT", "/object-store/").size() == 2; }));

  navigator().pop(false);
  ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
  messenger().clearSnackBars();
  // Counted after the page has closed and before the video is answered, so a profile reload set
  // off by the save would show as one more request.
  const size_t profileReads = requestsTo("GET", "/videos/user/").size();
  backend.answerHeld(Reply::empty(200));
  ASSERT_TRUE(test::pumpUntil([&] { return savedRecord().has_value(); }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ((*savedRecord())["titulo"], "Original");
  EXPECT_EQ((*savedRecord())["tags"], Json::array({"x"}));
  EXPECT_FALSE(messenger().isShowing()) << messenger().currentText();
  EXPECT_EQ(requestsTo("GET", "/videos/user/").size(), profileReads) << "no profile reload";
}

TEST_F(UploadScreenTest, FilesOverOneHundredMebibytesAreRefusedAndTheEarlierPickStays) {
  startSignedIn(UploadTarget::ObjectStore);
  UploadScreen& screen = open();
  // 100 x 1024 x 1024 = 104857600 bytes is exactly the limit and is accepted; the file picked
  // later is one byte larger and is refused.
  const auto exact = sparseFile("exato.mp4", 104857600);
  pickWithFakePlayer(screen, exact);
  ASSERT_TRUE(screen.pickedFile());
  EXPECT_EQ(screen.pickedFile()->path, exact);
  EXPECT_EQ(screen.pickedFile()->size, 104857600u);

  chooser->queueAnswer(sparseFile("grande.mp4", 104857601));
  // Called directly, because pickWithFakePlayer waits for the new path to become the picked file,
  // which does not happen for a refused one.
  screen.pickVideo();
  ASSERT_TRUE(waitForMessage(
      "O limite de upload é de 100MB por vídeo. Caso precise aumentar este limite, entre em contato com o "
      "administrador."));
  EXPECT_EQ(messenger().currentBackground(), ui::colors::redAccent);
  EXPECT_EQ(screen.pickedFile()->path, exact);
  EXPECT_EQ(screen.fileNameLabel().get_text(), "exato.mp4");
}

// A preview that cannot be opened, or a frame that cannot be taken, leaves
// the file picked without a thumbnail; the record is then saved without one.
TEST_F(UploadScreenTest, WithoutAPreviewFrameTheRecordIsSavedWithoutThumbnail) {
  startSignedIn(UploadTarget::ObjectStore);
  // breakPlayer makes one step of the page's player fail, and logged is the start of the log line
  // this must cause.
  struct Case {
    const char* name;
    const char* logged;
    std::function<void(media::FakeMediaPlayer&)> breakPlayer;
  };
  const std::vector<Case> cases = {
      {"open fails", "Erro ao abrir preview: ", [](media::FakeMediaPlayer& p) { p.failNextOpen("bad file"); }},
      {"capture fails",
       "Erro ao capturar screenshot para miniatura: ", [](media::FakeMediaPlayer& p) { p.failCaptures("no picture"); }},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UploadScreen& screen = open();
    // The player exists as soon as the page is open, and the failure must be in place before the
    // pick, which opens the file.
    c.breakPlayer(*std::dynamic_pointer_cast<media::FakeMediaPlayer>(screen.player()));
    // Limits the log check to this case, so a line from an earlier one cannot satisfy it.
    mark();
    pickWithFakePlayer(screen, sparseFile("clip.mov", 4096));
    EXPECT_TRUE(loggedSinceMark(c.logged));
    ASSERT_TRUE(screen.pickedFile());
    EXPECT_FALSE(screen.thumbnail());
    screen.titleEntry().set_text("Sem miniatura " + std::to_string(++run));
    screen.publishButton().clicked();
    ASSERT_TRUE(waitForMessage("Vídeo publicado com sucesso!"));
    ASSERT_TRUE(test::pumpUntil([&] { return closedWith(true); }));
    EXPECT_TRUE((*savedRecord())["thumbnailUrl"].is_null());
    EXPECT_EQ(requestsTo("PUT", "/object-store/").size(), 1u) << "the video only";
    messenger().clearSnackBars();
    resetBackend(UploadTarget::ObjectStore);
  }
}

// The form's own checks, and the fields that follow the tenant.
TEST_F(UploadScreenTest, FormChecksAndTenantFields) {
  startSignedIn(UploadTarget::ObjectStore);
  UploadScreen& screen = open();
  EXPECT_EQ(screen.titleLabel().get_text(), "Publicar Novo Vídeo");
  EXPECT_EQ(screen.pickHint().get_text(), "Toque para selecionar vídeo");
  // Both the video and the title are missing here, and the video is reported first. The title's
  // message comes only after a file has been picked.
  screen.publishButton().clicked();
  ASSERT_TRUE(waitForMessage("Por favor, grave ou selecione um vídeo."));
  pickWithFakePlayer(screen, sparseFile("clip.mp4", 4096));
  screen.publishButton().clicked();
  ASSERT_TRUE(waitForMessage("Por favor, insira um título para o vídeo."));
  backend.roundTrip();
  EXPECT_TRUE(requestsTo("GET", "/videos/check-title").empty());

  EXPECT_EQ(screen.tagsCaption().get_text(), "Tags (ex: humor, gaming)");
  EXPECT_FALSE(screen.buyLinkField().get_visible());
  // Starts from the current configuration and changes two fields, so the rest of the tenant's
  // values stay as they were. The page is already open and has to follow the notifier.
  AppConfig::Fields fields = hub().configNotifier().value().fields();
  fields.allowedTags = {"Vendas", "NR-10", "Segurança"};
  fields.enableShoppableLink = true;
  hub().configNotifier().setValue(AppConfig(fields));
  // The example takes the first two allowed tags in lower case: "Vendas" and "NR-10" become
  // "vendas, nr-10", and the third is left out.
  EXPECT_EQ(screen.tagsCaption().get_text(), "Tags (ex: vendas, nr-10)");
  EXPECT_TRUE(screen.buyLinkField().get_visible());
}

}  // namespace
}  // namespace quorlen::app
