#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include "app/creation/batch_upload_queue.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class ManagementProvider;

// The page on which many training videos are published in one go: picked
// files, batch defaults (department, tags, visibility), the progress of the
// batch and of each video, cancel and retry, and the way back to the
// console's library. Drives its own queue; closing the page cancels nothing,
// a running batch still ends in its commit.
class BatchUploadScreen : public Gtk::Box {
 public:
  BatchUploadScreen();
  ~BatchUploadScreen() override;

  // The title of a picked file: its name without the extension, "_" and "-"
  // as blanks, trimmed; the whole name when that leaves nothing.
  static std::string titleFromFileName(std::string_view fileName);
  // "1.0 MB" from 1048576 bytes on, else "1024.0 KB".
  static std::string formatSize(std::uint64_t bytes);
  // Comma-separated tags, trimmed, empty ones dropped.
  static std::vector<std::string> tagsFromText(std::string_view text);

  BatchUploadQueue& queue() { return *queue_; }
  // Picks files with the platform's dialog and queues them.
  void pickMultipleVideos();

  Gtk::Button& clearButton() { return clear_; }
  Gtk::Button& addButton() { return add_; }
  Gtk::Button& primaryButton() { return primary_; }
  Gtk::Button& secondaryButton() { return secondary_; }
  Gtk::ComboBoxText& departmentChoice() { return department_; }
  Gtk::Entry& tagsField() { return tags_; }
  Gtk::Switch& visibilitySwitch() { return visible_; }
  Gtk::Box& itemList() { return itemList_; }
  // The close button of the item's card, or none while it has none.
  Gtk::Button* removeButtonOf(const std::string& itemId);
  // The progress bar of the item's card, or none while it shows none.
  Gtk::ProgressBar* progressBarOf(const std::string& itemId);
  // Why the start button rests, when it rests for a cancelled run's tail.
  Gtk::Label& waitReason() { return waitReason_; }

 protected:
  void on_map() override;

 private:
  struct ItemCard;
  enum class Action { None, Cancel, Finish, Start, Retry };

  void refresh();
  void refreshDepartments();
  void refreshItems();
  // The bars of the items whose progress moved since the last frame.
  void showProgress();
  void showOverallProgress();
  void onPrimary();
  void onSecondary();
  void startBatch();
  async::Task<void> pickAndQueue();
  ManagementProvider* management() const;

  std::shared_ptr<BatchUploadQueue> queue_;
  std::optional<std::string> defaultDepartment_;
  bool isVisible_ = false;
  bool fillingDepartments_ = false;
  std::vector<std::string> shownDepartments_;
  std::int64_t lastIdMicros_ = 0;
  Action action_ = Action::None;
  bool fetchedDepartments_ = false;

  Gtk::Box appBar_;
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Button clear_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box body_;

  Gtk::Box banner_;
  Gtk::Label bannerTitle_;
  Gtk::Label bannerText_;

  Gtk::Box progressCard_;
  Gtk::Label progressTitle_;
  Gtk::Label progressPercent_;
  Gtk::ProgressBar progressBar_;
  Gtk::Box chips_;
  Gtk::Label chipTotal_;
  Gtk::Label chipSent_;
  Gtk::Label chipSending_;
  Gtk::Label chipFailed_;

  Gtk::Box defaultsCard_;
  Gtk::Label defaultsTitle_;
  Gtk::Box departmentRow_;
  Gtk::Label departmentLabel_;
  Gtk::ComboBoxText department_;
  Gtk::Label tagsLabel_;
  Gtk::Entry tags_;
  Gtk::Box visibleRow_;
  Gtk::Switch visible_;
  Gtk::Label visibleLabel_;
  Gtk::Label visibleHint_;

  Gtk::Box listHeader_;
  Gtk::Label listTitle_;
  Gtk::Button add_;

  Gtk::Box emptyState_;
  Gtk::Box itemList_;
  std::vector<std::unique_ptr<ItemCard>> cards_;

  Gtk::Box actions_;
  Gtk::Button primary_;
  Gtk::Button secondary_;
  Gtk::Label waitReason_;
  Glib::RefPtr<Gtk::CssProvider> primaryStyle_;
  std::string primaryColor_;
  std::set<const BatchUploadItem*> movedItems_;
  guint progressTick_ = 0;
  sigc::connection progressConnection_;

  ui::ListenerHandle queueListener_;
  ui::ListenerHandle managementListener_;
  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

// The route builder shared by the publishing page and the console's video library.
std::unique_ptr<Gtk::Widget> buildBatchUploadScreen();

}  // namespace quorlen::app
