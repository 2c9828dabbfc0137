#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include "app/creation/periodic_ticker.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/media/media_player.h"
#include "platform/media/media_player_factory.h"
#include "platform/media/video_surface.h"
#include "platform/services/camera_service.h"
#include "platform/services/file_chooser.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class AppLocalizations;

// The page on which a learner records a field tip with the camera (at most
// 60 seconds) or picks a video file (at most 100 MB), previews it, names it and
// sends it for moderation through the shared UgcProvider. Closes with true
// after a successful submission (through the success dialog) and with no
// result by its cross.
//
// Without a camera, or when it fails to open, the page stays in its
// starting-camera state, where picking a file is the way in.
class UgcCameraRecorder : public Gtk::Box {
 public:
  // Where the page's platform pieces come from; none takes the program's.
  struct Environment {
    async::Clock* clock = &async::Clock::system();
    std::shared_ptr<media::MediaPlayerFactory> players;
    std::shared_ptr<services::CameraService> cameras;
    std::shared_ptr<services::FileChooser> files;
  };

  struct PickedFile {
    std::string name;
    std::filesystem::path path;
    std::uintmax_t size = 0;
  };

  enum class PreviewState { Recording, Camera, StartingCamera, Picked };

  static constexpr int kMaxRecordSeconds = 60;
  static constexpr std::uintmax_t kMaxFileBytes = 100u * 1048576u;

  UgcCameraRecorder();
  explicit UgcCameraRecorder(Environment environment);
  ~UgcCameraRecorder() override;

  // What the page's controls run.
  void startRecord();
  void stopRecord();
  void pickVideo();
  void discardPickedFile();
  void submitUgc();

  PreviewState previewState() const { return previewState_; }
  bool isRecording() const { return isRecording_; }
  int recordSeconds() const { return recordSeconds_; }
  bool isCameraInitialized() const { return isCameraInitialized_; }
  const std::optional<PickedFile>& pickedFile() const { return pickedFile_; }
  const std::optional<std::string>& thumbnailBytes() const { return thumbnailBytes_; }
  const std::shared_ptr<media::MediaPlayer>& player() const { return player_; }
  // Whether the preview of the last pick or recording has ended.
  bool previewSettled() const { return !previewing_; }

  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& recordButton() { return record_; }
  Gtk::Button& pickButton() { return pick_; }
  Gtk::Button& startingPickButton() { return startingPick_; }
  Gtk::Label& startingLabel() { return startingText_; }
  Gtk::Button& finishButton() { return finish_; }
  Gtk::Label& counterLabel() { return counter_; }
  Gtk::Button& discardButton() { return discard_; }
  Gtk::Label& pickedLabel() { return picked_; }
  Gtk::Entry& titleEntry() { return title_; }
  Gtk::TextView& descriptionView() { return description_; }
  Gtk::Entry& tagsEntry() { return tags_; }
  Gtk::Button& submitButton() { return submit_; }
  Gtk::ProgressBar& progressBar() { return progress_; }
  Gtk::Label& progressLabel() { return progressText_; }

  // The tags field's text as the submission sends it.
  static std::vector<std::string> splitTags(const std::string& text);

 private:
  void buildLayout();
  Gtk::Widget& buildPreviewArea();
  Gtk::Widget& buildFields();
  void refresh();
  void refreshSubmitArea();
  void attachToProvider();
  void showFrame(const Glib::RefPtr<Gdk::Pixbuf>& frame);
  void close();
  bool isOpen() const;
  const AppLocalizations* localizations() const;
  std::string noTitleText() const;
  std::string duplicateTitleText() const;
  void applyTexts();

  async::Task<void> initCamera();
  async::Task<void> runStartRecord();
  async::Task<void> runStopRecord();
  async::Task<void> runPickVideo();
  async::Task<void> runSubmit(async::LifetimeToken::Weak alive, std::string title, std::string description,
                              std::vector<std::string> tags);
  async::Task<void> preview(std::filesystem::path path, std::string failureLog);

  Environment environment_;
  std::shared_ptr<media::MediaPlayer> player_;
  std::unique_ptr<media::VideoSurface> surface_;
  std::optional<PickedFile> pickedFile_;
  std::optional<std::string> thumbnailBytes_;
  bool isRecording_ = false;
  bool stopping_ = false;
  bool startingRecord_ = false;
  bool previewing_ = false;
  std::uint64_t previewGeneration_ = 0;
  int recordSeconds_ = 0;
  PeriodicTicker recordTicker_;
  std::optional<std::vector<services::CameraDescription>> cameras_;
  std::shared_ptr<services::CameraController> cameraController_;
  bool isCameraInitialized_ = false;
  PreviewState previewState_ = PreviewState::StartingCamera;
  sigc::connection frameConnection_;
  ui::ListenerHandle providerListener_;
  bool listening_ = false;
  bool submitting_ = false;

  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button close_;
  Gtk::Label heading_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};

  Gtk::Stack preview_;
  Gtk::Overlay live_;
  Gtk::Image liveImage_;
  Gtk::Box cameraControls_{Gtk::ORIENTATION_HORIZONTAL, 24};
  Gtk::Button record_;
  Gtk::Button pick_;
  Gtk::Box recordingHud_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Image recordingIcon_;
  Gtk::Label counter_;
  Gtk::Label maxNote_;
  Gtk::Button finish_;
  Gtk::Box starting_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Spinner spinner_;
  Gtk::Label startingText_;
  Gtk::Button startingPick_;
  Gtk::Overlay pickedArea_;
  Gtk::Button discard_;

  Gtk::Label picked_;
  Gtk::Entry title_;
  Gtk::Box descriptionRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label descriptionCaption_;
  Gtk::ScrolledWindow descriptionScroller_;
  Gtk::TextView description_;
  Gtk::Entry tags_;
  Gtk::Button submit_;
  Gtk::Box progressArea_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::ProgressBar progress_;
  Gtk::Label progressText_;

  async::LifetimeToken lifetime_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
