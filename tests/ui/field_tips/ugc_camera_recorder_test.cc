/*
 * Runs the camera recorder page inside the real app shell, with the camera, players, file dialog,
 * clock and backend replaced by fakes. A video comes from a recording or from the file dialog,
 * plays as a one-second preview that ends in a thumbnail, and is then sent with the form. Tests
 * queue a dialog answer or register a camera before the action that needs it, and move the clock
 * only after the page has begun to wait on it. The page's outcome arrives in `result`, while a
 * submission in progress belongs to a shared UgcProvider that outlives the page.
 */
#include "app/creation/ugc_camera_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atk/atk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ugc_provider.h"
#include "platform/media/fake_media_player.h"
#include "platform/media/fake_media_player_factory.h"
#include "platform/services/fake_camera_controller.h"
#include "platform/services/fake_camera_service.h"
#include "platform/services/fake_file_chooser.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data_ugc.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using PreviewState = UgcCameraRecorder::PreviewState;

// The preview draws in software: the players are fakes, and llvmpipe's JIT
// deadlocks with the sanitizer's full unwinding on allocation. Set before
// main, which reads it when it opens the display.
const bool recorderGlDisabled = setenv("GDK_GL", "disable", 1) == 0;

std::string accessibleNameOf(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  // An unnamed widget gives a null pointer here, from which a std::string cannot be built.
  return name ? name : "";
}

// The recorder pushed over the app's home page, with its platform pieces
// faked: the camera (none unless a test adds one), the players, the file
// dialog, and the app's fake clock for the ticker and the preview.
class UgcCameraRecorderTest : public RootViewTest {
 protected:
  // Everything is prepared before the app starts. The media upload address points at the fake
  // backend, so uploads are recorded there with the other requests.
  UgcCameraRecorderTest() {
    test::installUploadSampleData(backend);
    test::installUgcSampleData(backend);
    AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    AppSettings::replace(settings);
    environment.clock = &clock;
    environment.players = players;
    environment.cameras = cameras;
    environment.files = files;
  }
  ~UgcCameraRecorderTest() override {
    // The app is stopped first, so that it is no longer running when the settings change back and
    // the fakes are destroyed.
    stop();
    AppSettings::restoreDefaults();
  }

  void startApp() {
    // Stored before the start, so that the app goes past onboarding and can reach the themed
    // phase.
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
  }
  void signIn() {
    // login() returns an optional error, so an empty value means success.
    ASSERT_EQ(test::await(sl().get<services::AuthService>()->login("bruno@acme.demo", kPassword)), std::nullopt);
  }

  ui::Navigator& navigator() { return app->shell()->navigator(); }
  ui::Messenger& messenger() { return app->shell()->messenger(); }

  UgcCameraRecorder& openRecorder() {
    // Each call replaces the former outcome, so a test that opens the page twice has to check the
    // first outcome before the second visit.
    result.emplace(navigator().pushForResult<bool>(std::make_unique<UgcCameraRecorder>(environment)));
    test::pumpPending();
    auto* page = dynamic_cast<UgcCameraRecorder*>(&navigator().top()->page());
    if (!page) throw std::runtime_error("the recorder is not on top");
    return *page;
  }

  // Registers the controller that `camera` points at now. A test with a controller of its own has
  // to assign it first, and both steps come before the page opens.
  void addCamera() { cameras->addCamera({"Webcam", "/dev/video0"}, camera); }

  // Gives the first player created, and at() throws while there is none. The tests rely on the
  // page using this one player for all its previews.
  media::FakeMediaPlayer& player() { return *players->created().at(0); }

  // A file of `size` bytes that takes no room on disk.
  std::filesystem::path sparseClip(const std::string& name, std::uintmax_t size) {
    const auto path = clips.path() / name;
    // The lambda is an argument, so the empty file is created and closed before resize_file()
    // extends it. The extension writes no data, which leaves a hole of the wanted size.
    std::filesystem::resize_file(
        [&] {
          close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
          return path;
        }(),
        size);
    return path;
  }

  // The preview plays: its one second runs on the fake clock from now.
  void waitForPlay(UgcCameraRecorder& page) {
    // The conditions are tried from left to right, so player() is not touched until a file has
    // been picked. A last call of "play" means the preview has started.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return page.pickedFile() && !player().calls().empty() && player().calls().back() == "play"; }));
  }

  // Picks `path` through the starting state's control and lets the one-second
  // preview run on the fake clock.
  void pick(UgcCameraRecorder& page, const std::filesystem::path& path) {
    // The dialog takes its answer from this queue, so the answer has to be there before the click.
    files->queueAnswer(path);
    page.startingPickButton().clicked();
    waitForPlay(page);
    clock.advance(1s);
    // Settled means that the steps after the second are over too, including the attempt to capture
    // a thumbnail.
    ASSERT_TRUE(test::pumpUntil([&] { return page.previewSettled(); }));
  }

  bool waitForMessage(const std::string& text) {
    return test::pumpUntil([&] { return messenger().isShowing() && messenger().currentText() == text; });
  }

  std::vector<test::RecordedRequest> tipRequests() const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      // Keeps the title check and the submit but not the media uploads, which use other paths. A
      // complete submission therefore adds two entries, the check first.
      if (r.path.rfind("/api/b2b/ugc", 0) == 0) found.push_back(r);
    }
    return found;
  }

  // Members are destroyed in reverse order, so the directory with the clips outlives the fakes
  // declared below it.
  test::TempDir clips;
  std::shared_ptr<media::FakeMediaPlayerFactory> players = std::make_shared<media::FakeMediaPlayerFactory>();
  std::shared_ptr<services::FakeCameraService> cameras = std::make_shared<services::FakeCameraService>();
  std::shared_ptr<services::FakeFileChooser> files = std::make_shared<services::FakeFileChooser>();
  std::shared_ptr<services::FakeCameraController> camera =
      std::make_shared<services::FakeCameraController>(std::filesystem::path());
  UgcCameraRecorder::Environment environment;
  std::optional<async::Task<std::optional<bool>>> result;
};

TEST_F(UgcCameraRecorderTest, WithoutACameraTheStartingStateStaysAndPickingIsTheWayIn) {
  startApp();
  UgcCameraRecorder& page = openRecorder();
  test::pumpPending();
  EXPECT_EQ(page.previewState(), PreviewState::StartingCamera);
  EXPECT_EQ(page.startingLabel().get_text(), "Iniciando Câmera...");
  EXPECT_EQ(accessibleNameOf(page.startingPickButton()), "Escolher Vídeo Existente");
  EXPECT_EQ(accessibleNameOf(page.closeButton()), "Fechar");
  // No timeout may turn the starting state into another one, however long the camera stays away.
  clock.advance(30s);
  test::pumpPending();
  EXPECT_EQ(page.previewState(), PreviewState::StartingCamera);
  EXPECT_FALSE(page.isCameraInitialized());

  // A cancelled dialog changes nothing.
  files->queueCancel();
  page.startingPickButton().clicked();
  // Waits until the dialog was really asked for. Without this the checks below would also hold
  // before the click had any effect.
  ASSERT_TRUE(test::pumpUntil([&] { return files->openRequests().size() == 1; }));
  test::pumpPending();
  EXPECT_EQ(page.pickedFile(), std::nullopt);
  EXPECT_EQ(page.previewState(), PreviewState::StartingCamera);

  // One byte over 100 MB is refused; exactly 100 MB is taken.
  files->queueAnswer(sparseClip("grande.mp4", 104857601));
  page.startingPickButton().clicked();
  ASSERT_TRUE(waitForMessage("O limite para dicas UGC é de 100MB."));
  EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
  EXPECT_EQ(page.pickedFile(), std::nullopt);
  // A refused file must not reach a player: either there is none yet, or it has received nothing
  // beyond its volume.
  EXPECT_TRUE(players->created().empty() || player().calls().empty() ||
              player().calls() == std::vector<std::string>{"volume 100"});

  // The limit is 100 × 1024 × 1024 = 104857600 bytes and is itself allowed. The name has a space
  // and a '#', which would start a fragment in a URL, so it also checks that the plain path
  // reaches the player.
  const auto exact = sparseClip("limite #1.mp4", 104857600);
  pick(page, exact);
  ASSERT_TRUE(page.pickedFile());
  EXPECT_EQ(page.pickedFile()->size, 104857600u);
  EXPECT_EQ(page.previewState(), PreviewState::Picked);
  EXPECT_EQ(page.pickedLabel().get_text(), "Arquivo selecionado: limite #1.mp4");
  // Opened by path, played for a second, paused, rewound, then captured.
  std::vector<std::string> calls = player().calls();
  std::vector<std::string> expected = {
      "openLocalFile " + exact.string() + " play=0", "volume 100", "play", "pause", "seek 0", "captureJpegFrame"};
  // Guards the subtraction below, which would step before the first element if there were fewer
  // than six calls.
  ASSERT_GE(calls.size(), expected.size());
  // Only the tail is compared, because the player may have received commands before this pick.
  EXPECT_EQ(std::vector<std::string>(calls.end() - std::ptrdiff_t(expected.size()), calls.end()), expected);
  ASSERT_TRUE(page.thumbnailBytes());
  // A JPEG image starts with the bytes FF D8.
  EXPECT_EQ(page.thumbnailBytes()->substr(0, 2), "\xFF\xD8");

  // Discarding goes back to the starting state.
  page.discardButton().clicked();
  EXPECT_EQ(page.previewState(), PreviewState::StartingCamera);
  EXPECT_EQ(page.pickedFile(), std::nullopt);

  // A new pick while the former preview still plays takes the player over:
  // the former one gives it no further command.
  const auto first = sparseClip("primeira.mp4", 1024);
  const auto second = sparseClip("segunda.mp4", 1024);
  files->queueAnswer(first);
  page.startingPickButton().clicked();
  waitForPlay(page);
  // Marks where the second pick's commands begin. The clock has not moved, so the first preview is
  // still in its one second.
  const std::size_t before = player().calls().size();
  files->queueAnswer(second);
  page.startingPickButton().clicked();
  // The last call is already "play" from the first file, so that alone proves nothing. Three
  // further calls, open, volume and play, show that the second file has taken over.
  ASSERT_TRUE(
      test::pumpUntil([&] { return player().calls().size() >= before + 3 && player().calls().back() == "play"; }));
  // Both previews began at the same fake time, so this second would end the first one too. If it
  // were still active, it would add its own pause, seek and capture and break the exact list
  // below.
  clock.advance(1s);
  ASSERT_TRUE(test::pumpUntil([&] { return page.previewSettled() && player().calls().back() == "captureJpegFrame"; }));
  test::pumpPending();
  calls = player().calls();
  expected = {
      "openLocalFile " + second.string() + " play=0", "volume 100", "play", "pause", "seek 0", "captureJpegFrame"};
  EXPECT_EQ(std::vector<std::string>(calls.begin() + std::ptrdiff_t(before), calls.end()), expected);
  EXPECT_EQ(page.pickedFile()->path, second);
}

TEST_F(UgcCameraRecorderTest, ARecordingStopsByItselfAtTheSixtiethTick) {
  const auto recorded = sparseClip("dica-1.webm", 2048);
  // The controller is given the file that stopping the recording hands back, so no real recording
  // is made.
  camera = std::make_shared<services::FakeCameraController>(recorded);
  addCamera();
  startApp();
  UgcCameraRecorder& page = openRecorder();
  ASSERT_TRUE(test::pumpUntil([&] { return page.isCameraInitialized(); }));
  EXPECT_EQ(page.previewState(), PreviewState::Camera);
  EXPECT_TRUE(page.recordButton().is_visible());

  page.recordButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return page.isRecording(); }));
  EXPECT_EQ(page.previewState(), PreviewState::Recording);
  EXPECT_EQ(page.counterLabel().get_text(), "Gravando... 00:00");
  EXPECT_EQ(page.finishButton().get_label(), "Concluir Gravação");
  // Moves in single seconds, as the ticker does. After 59 of them the counter reads 00:59 and the
  // camera has not been stopped.
  for (int second = 1; second < 60; ++second) clock.advance(1s);
  test::pumpPending();
  EXPECT_EQ(page.counterLabel().get_text(), "Gravando... 00:59");
  EXPECT_TRUE(page.isRecording());
  EXPECT_EQ(camera->stops(), 0);

  // The sixtieth tick stops the recording with nobody pressing the finish button.
  clock.advance(1s);
  ASSERT_TRUE(test::pumpUntil([&] { return page.pickedFile().has_value(); }));
  EXPECT_EQ(camera->stops(), 1);
  EXPECT_FALSE(page.isRecording());
  EXPECT_EQ(page.pickedFile()->path, recorded);
  EXPECT_EQ(page.pickedFile()->size, 2048u);
  EXPECT_EQ(page.previewState(), PreviewState::Picked);
  // A recorded file goes through the same one-second preview as a picked one, and the success
  // message is awaited after it.
  waitForPlay(page);
  clock.advance(1s);
  ASSERT_TRUE(waitForMessage("Vídeo gravado com sucesso!"));
  EXPECT_EQ(messenger().currentBackground(), ui::colors::green);
  // The ticker is gone: later seconds change nothing.
  clock.advance(5s);
  test::pumpPending();
  // The count stays at 60 although five more seconds have passed, and the camera is not stopped a
  // second time.
  EXPECT_EQ(page.recordSeconds(), 60);
  EXPECT_EQ(camera->stops(), 1);
}

TEST_F(UgcCameraRecorderTest, TicksAfterClosingDoNothing) {
  camera = std::make_shared<services::FakeCameraController>(sparseClip("dica.webm", 10));
  addCamera();
  startApp();
  UgcCameraRecorder& page = openRecorder();
  ASSERT_TRUE(test::pumpUntil([&] { return page.isCameraInitialized(); }));
  page.recordButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return page.isRecording(); }));
  // Leaves the recording running with its ticker active, so that closing happens in the middle of
  // it.
  clock.advance(3s);
  // Its close button is the page's one way back: Escape goes through it.
  EXPECT_FALSE(navigator().backBarShown());
  EXPECT_TRUE(navigator().goBack());
  ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
  // Closing without sending a tip gives an empty outcome, which is different from false.
  EXPECT_EQ(result->result(), std::nullopt);
  // The page is gone with its ticker; the abandoned recording is never stopped.
  clock.advance(120s);
  test::pumpPending();
  EXPECT_EQ(camera->stops(), 0);
  // Held by the test and the fake service only.
  EXPECT_EQ(camera.use_count(), 2) << "the page kept the camera";
}

TEST_F(UgcCameraRecorderTest, ASubmissionSendsTheTipAndClosesWithTrueAfterTheDialog) {
  startApp();
  signIn();
  UgcCameraRecorder& page = openRecorder();

  // Missing video, then a title of blanks: messages and no request.
  page.submitButton().clicked();
  ASSERT_TRUE(waitForMessage("Por favor, grave ou selecione um vídeo."));
  // Removes the message just checked, so that the next one does not have to wait behind it.
  messenger().clearSnackBars();
  pick(page, sparseClip("clip.mp4", 4096));
  page.titleEntry().set_text("   ");
  page.submitButton().clicked();
  ASSERT_TRUE(waitForMessage("Por favor, insira um título para o vídeo."));
  messenger().clearSnackBars();
  // Goes to the backend and back first, so that a request sent by mistake would have been recorded
  // before the list is checked.
  backend.roundTrip();
  EXPECT_TRUE(tipRequests().empty());

  // The three fields are cleaned before they are sent: the title becomes "Dica T", the description
  // "Como fazer", and "a, ,b" gives two tags because the blank piece between the commas is
  // dropped.
  page.titleEntry().set_text("  Dica T  ");
  page.descriptionView().get_buffer()->set_text(" Como fazer ");
  page.tagsEntry().set_text("a, ,b");
  page.submitButton().clicked();
  // While the tip is being sent, the progress bar takes the place of the submit button.
  ASSERT_TRUE(test::pumpUntil([&] { return page.progressBar().is_visible() && !page.submitButton().is_visible(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return tipRequests().size() == 2; }));
  // Copied on purpose: tipRequests() returns a temporary list, and a reference into it would
  // dangle after this statement.
  const auto check = tipRequests()[0];
  EXPECT_EQ(check.queryValue("title"), "Dica T");
  EXPECT_EQ(check.header("x-api-key"), kB2bKey);
  const nlohmann::json body = nlohmann::json::parse(tipRequests()[1].body);
  EXPECT_EQ(body["titulo"], "Dica T");
  EXPECT_EQ(body["description"], "Como fazer");
  EXPECT_EQ(body["tags"], nlohmann::json({"a", "b"}));
  EXPECT_TRUE(body["thumbnailUrl"].is_string());
  // The upload is not among the tip requests, so the parts of all requests are searched. The name
  // is the clip's full file name between "thumb_" and ".jpg".
  bool thumbnailNamed = false;
  for (auto& r : backend.requests()) {
    for (auto& part : r.parts) thumbnailNamed = thumbnailNamed || part.fileName == "thumb_clip.mp4.jpg";
  }
  EXPECT_TRUE(thumbnailNamed);

  // The dialog's OK closes the page with true.
  Gtk::Button* ok = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    // Searches the tree below the app's window by widget name, depth first. It runs again on each
    // poll, because the dialog does not exist until the submission has been answered.
    std::function<Gtk::Button*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> Gtk::Button* {
      if (w.get_name() == "ugc-success-ok") return dynamic_cast<Gtk::Button*>(&w);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) {
          if (Gtk::Button* b = find(*child)) return b;
        }
      }
      return nullptr;
    };
    ok = find(window);
    return ok != nullptr;
  }));
  // Success alone does not close the page; the outcome waits for the user to confirm the dialog.
  EXPECT_FALSE(result->done());
  ok->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
  EXPECT_EQ(result->result(), std::optional<bool>(true));
}

TEST_F(UgcCameraRecorderTest, FailuresShowTheirTextAndKeepTheForm) {
  startApp();
  signIn();
  UgcCameraRecorder& page = openRecorder();
  files->queueAnswer(sparseClip("clip.mp4", 4096));
  page.startingPickButton().clicked();
  waitForPlay(page);
  // Without a frame the tip goes without a thumbnail.
  player().failCaptures("no picture");
  // The capture fails at the end of this second. The preview still settles and the file stays
  // picked, so a missing thumbnail does not block the form.
  clock.advance(1s);
  ASSERT_TRUE(test::pumpUntil([&] { return page.previewSettled(); }));
  EXPECT_EQ(page.thumbnailBytes(), std::nullopt);
  EXPECT_TRUE(page.pickedFile());

  struct Case {
    const char* name;
    Reply submitReply;
    Reply checkReply;
    std::string message;
  };
  // For "taken title" the submit would be accepted with 201, so the message has to come from the
  // title check. For "taken on submit" the check reports the title as free and the 409 decides.
  // Both lead to the same text. Another refusal shows the server's own error after a prefix: "x"
  // gives "Erro de upload: x".
  const std::vector<Case> cases = {
      {"refusal", Reply::json(400, nlohmann::ordered_json{{"error", "x"}}),
       Reply::json(200, nlohmann::ordered_json{{"available", true}}), "Erro de upload: x"},
      {"taken title", Reply::json(201, nlohmann::ordered_json::object()),
       Reply::json(200, nlohmann::ordered_json{{"available", false}}),
       "Já existe um vídeo com este título. Por favor, escolha um título único."},
      {"taken on submit", Reply::json(409, nlohmann::ordered_json{{"error", "DUPLICATE_TITLE"}}),
       Reply::json(200, nlohmann::ordered_json{{"available", true}}),
       "Já existe um vídeo com este título. Por favor, escolha um título único."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messenger().clearSnackBars();
    backend.on("POST", "/api/b2b/ugc/submit", c.submitReply);
    backend.on("GET", "/api/b2b/ugc/check-title", c.checkReply);
    // Requests from earlier cases stay recorded, so the loop below starts from this count.
    const std::size_t before = tipRequests().size();
    page.titleEntry().set_text("Dica");
    page.submitButton().clicked();
    ASSERT_TRUE(waitForMessage(c.message));
    EXPECT_EQ(messenger().currentBackground(), ui::colors::red);
    EXPECT_EQ(page.titleEntry().get_text(), "Dica");
    EXPECT_TRUE(page.pickedFile());
    // The button comes back when the submission has ended, and the next case needs it for its own
    // click.
    ASSERT_TRUE(test::pumpUntil([&] { return page.submitButton().is_visible(); }));
    const auto sent = tipRequests();
    for (std::size_t i = before; i < sent.size(); ++i) {
      if (sent[i].path != "/api/b2b/ugc/submit") continue;
      EXPECT_TRUE(nlohmann::json::parse(sent[i].body)["thumbnailUrl"].is_null());
    }
  }
  EXPECT_FALSE(result->done());
}

// The submission belongs to the shared holder: closing the recorder while the
// backend holds it lets it finish, and the next visit finds the form again.
TEST_F(UgcCameraRecorderTest, ClosingDuringASubmissionLetsItFinish) {
  startApp();
  signIn();
  UgcCameraRecorder& page = openRecorder();
  // Read while the page is still in the widget tree. The scope owns the holder, so the reference
  // stays usable after the page has closed.
  UgcProvider& holder = ui::StateScope::read<UgcProvider>(page);
  pick(page, sparseClip("clip.mp4", 4096));
  page.titleEntry().set_text("Dica");
  backend.on("POST", "/api/b2b/ugc/submit", test::Reply::never());
  page.submitButton().clicked();
  // The second request is the submit, which the backend now holds, so the page is closed in the
  // middle of it.
  ASSERT_TRUE(test::pumpUntil([&] { return tipRequests().size() == 2; }));
  page.closeButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
  EXPECT_TRUE(holder.isLoading());

  backend.answerHeld(test::Reply::json(201, nlohmann::json::object()));
  ASSERT_TRUE(test::pumpUntil([&] { return !holder.isLoading(); }));
  // The streamed text is evaluated only when the check fails, and then there is an error to
  // dereference.
  EXPECT_FALSE(holder.error()) << *holder.error();
  test::pumpPending();
  // The page that would have reported the outcome is gone, so no message may appear over another
  // page.
  EXPECT_FALSE(messenger().isShowing());

  // A new page reads the same holder, which has finished loading, so it shows the submit button
  // and not the progress bar.
  UgcCameraRecorder& again = openRecorder();
  ASSERT_TRUE(test::pumpUntil([&] { return again.submitButton().is_visible(); }));
  EXPECT_FALSE(again.progressBar().is_visible());
}

// Needs no app or fixture, because splitTags() is called on the class and depends on its text
// alone.
TEST(UgcCameraRecorderTags, SplitAtCommasTrimmedWithoutEmptyPieces) {
  // " vendas , , dicas " splits into three pieces. Trimming leaves "vendas", an empty piece and
  // "dicas", and the empty one is dropped. The same rule removes the piece after the last comma in
  // "a,b," and leaves nothing of ",,".
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {" vendas , , dicas ", {"vendas", "dicas"}}, {"", {}}, {",,", {}}, {"um", {"um"}}, {"a,b,", {"a", "b"}},
  };
  for (const auto& [text, tags] : cases) EXPECT_EQ(UgcCameraRecorder::splitTags(text), tags) << text;
}

}  // namespace
}  // namespace quorlen::app
