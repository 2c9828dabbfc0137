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
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include "app/core/services/cancellation_token.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/media/media_player.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::media {
class VideoSurface;
}

namespace quorlen::app {

// The single-video publishing page: a video file picked from disk, shown in a
// preview whose first frame becomes the thumbnail, a title, tags and (when the
// tenant sells through videos) a buy link; publishing checks the title, sends
// the thumbnail and the video, then saves the record. Pushed for a boolean:
// true only after the save.
//
// A publishing run works on the form as it was when it started, and runs on
// its own: closing the page does not stop its transfers or the save, it only
// silences the page's part (messages, profile reload, closing with true). The
// run's token is the only way to stop it, through "Cancelar Envio".
class UploadScreen : public Gtk::Box {
 public:
  struct PickedFile {
    std::filesystem::path path;
    std::string name;
    std::uint64_t size = 0;
  };

  static constexpr std::uint64_t kMaxVideoBytes = 100ull * 1048576ull;

  explicit UploadScreen(async::Clock& clock = async::Clock::system());
  ~UploadScreen() override;

  // What the picker area, the edit button and the publish button run.
  void pickVideo();
  void uploadVideo();

  Gtk::Label& titleLabel() { return title_; }
  Gtk::Button& batchButton() { return batch_; }
  Gtk::EventBox& pickArea() { return pickArea_; }
  Gtk::Label& pickHint() { return pickHint_; }
  Gtk::Button& editButton() { return edit_; }
  Gtk::Label& fileNameLabel() { return fileName_; }
  Gtk::Label& filePathLabel() { return filePath_; }
  Gtk::Label& tagsCaption() { return tagsCaption_; }
  Gtk::Entry& titleEntry() { return titleEntry_; }
  Gtk::Entry& tagsEntry() { return tagsEntry_; }
  Gtk::Entry& buyLinkEntry() { return buyLinkEntry_; }
  Gtk::Widget& buyLinkField() { return buyLinkBox_; }
  Gtk::Button& publishButton() { return publish_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::ProgressBar& progressBar() { return progressBar_; }
  Gtk::Label& progressLabel() { return progressText_; }
  media::VideoSurface* previewSurface() { return surface_; }

  const std::optional<PickedFile>& pickedFile() const { return picked_; }
  const std::optional<std::string>& thumbnail() const { return thumbnail_; }
  bool isUploading() const { return uploading_; }
  double progress() const { return progress_; }
  const std::shared_ptr<media::MediaPlayer>& player() const { return player_; }
  // Done when the preview of the last pick has ended (with or without a
  // thumbnail); tests wait for it.
  bool previewRunning() const { return previewRunning_; }

 private:
  struct Form;
  class Run;

  void buildAppBar();
  void buildCard();
  void addTextField(Gtk::Box& into, Gtk::Box& field, Gtk::Label& caption, Gtk::Entry& entry, const char* label,
                    const char* icon);
  void followConfig();
  void showPicked();
  void setUploading(bool uploading);
  void setProgress(double fraction);
  void openBatchUpload();
  async::Task<void> runPick();
  async::Task<void> runPreview(std::filesystem::path path);
  bool isShown() const;

  async::Clock& clock_;
  std::optional<PickedFile> picked_;
  std::optional<std::string> thumbnail_;
  bool uploading_ = false;
  bool picking_ = false;
  bool previewRunning_ = false;
  double progress_ = 0;
  std::shared_ptr<services::CancellationToken> token_;
  std::shared_ptr<media::MediaPlayer> player_;

  Gtk::Box appBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Image backIcon_;
  Gtk::Label title_;
  Gtk::Button batch_;
  Gtk::Image batchIcon_;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 16};

  Gtk::Stack picker_;
  Gtk::EventBox pickArea_;
  Gtk::Box pickContent_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Image pickIcon_;
  Gtk::Label pickHint_;
  Gtk::Overlay previewFrame_;
  media::VideoSurface* surface_ = nullptr;
  Gtk::Button edit_;
  Gtk::Image editIcon_;

  Gtk::Box infoBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label fileName_;
  Gtk::Label filePath_;

  Gtk::Box titleBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label titleCaption_;
  Gtk::Entry titleEntry_;
  Gtk::Box tagsBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label tagsCaption_;
  Gtk::Entry tagsEntry_;
  Gtk::Box buyLinkBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label buyLinkCaption_;
  Gtk::Entry buyLinkEntry_;

  Gtk::Stack action_;
  Gtk::Button publish_;
  Gtk::Box progressBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ProgressBar progressBar_;
  Gtk::Label progressText_;
  Gtk::Button cancel_;

  ui::ListenerHandle configListener_;
  std::optional<async::Task<void>> preview_;
  async::LifetimeToken lifetime_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
