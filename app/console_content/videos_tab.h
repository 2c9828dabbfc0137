#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/widgets/virtual_list.h"

namespace quorlen::app {

class AppLocalizations;
class ManagementProvider;
class VideoRow;

// The console's video library: totals, search, four orders, selection with
// batch delete, and one row per video with its actions. Lists what the
// console state holds and reads the library again after its first frame; a
// failed read shows a failure line with a retry above the rows still held.
// Rows exist only near the view and are reused while scrolling.
class VideosTab : public Gtk::Box {
 public:
  // Windows at least this wide show each row's actions as icons.
  static constexpr int kWideWidth = 600;

  VideosTab();
  ~VideosTab() override;

  // ---- For tests and automation ----------------------------------------------
  const std::vector<std::shared_ptr<nlohmann::json>>& listed() const { return listed_; }
  const std::vector<std::string>& selection() const { return selection_; }
  bool allSelected() const;
  Gtk::Entry& searchEntry() { return search_; }
  Gtk::ComboBoxText& sortBox() { return sort_; }
  Gtk::Button& selectAllButton() { return selectAll_; }
  Gtk::Button& uploadButton() { return upload_; }
  Gtk::Button& retryButton() { return retry_; }
  Gtk::Button& clearSearchButton() { return clearSearch_; }
  Gtk::CheckButton& bulkCheck() { return bulkCheck_; }
  Gtk::Button& bulkDeselect() { return bulkDeselect_; }
  Gtk::Button& bulkDelete() { return bulkDelete_; }
  std::string bulkCountText() const { return bulkCount_.get_text(); }
  bool bulkBarShown() const { return bulkBar_.get_visible(); }
  bool searchBarShown() const { return searchBar_.get_visible(); }
  bool errorShown() const { return errorBar_.get_visible(); }
  std::string totalText() const { return total_.get_text(); }
  std::string targetedText() const { return targeted_.get_text(); }
  // "list", "empty", "noMatch" or "none" (a failed read of an empty library).
  std::string bodyShown() const;
  ui::VirtualList& list() { return list_; }
  // The realised row showing listed()[index], or nullptr.
  VideoRow* rowAt(std::size_t index) const;
  bool refreshPending() const { return refreshIdle_.connected(); }

  // Runs one of a row's actions (keys of VideoRow).
  void act(const std::string& action, std::shared_ptr<nlohmann::json> record);

 protected:
  void on_map() override;

 private:
  const AppLocalizations& texts() const;
  bool shown() const;
  void scheduleRefresh();
  void refresh();
  void setSelected(const std::string& publicId, bool selected);
  void selectAll();
  void clearSelection();
  bool windowIsWide() const;

  void confirmDeleteBatch(std::vector<std::string> ids);
  async::Task<void> deleteBatch(std::vector<std::string> ids, async::LifetimeToken::Weak alive);
  async::Task<void> toggleField(std::shared_ptr<nlohmann::json> record, std::string field,
                                async::LifetimeToken::Weak alive);
  void showEditDialog(std::shared_ptr<nlohmann::json> record);
  void confirmDelete(std::shared_ptr<nlohmann::json> record);
  async::Task<void> exportScorm(std::shared_ptr<nlohmann::json> record, async::LifetimeToken::Weak alive);
  async::Task<void> sendReminder(std::shared_ptr<nlohmann::json> record, async::LifetimeToken::Weak alive);
  void showTranslationDialog(std::shared_ptr<nlohmann::json> record);
  void showTargetingDialog(std::shared_ptr<nlohmann::json> record);

  ManagementProvider* provider_ = nullptr;
  bool mapped_ = false;
  bool wide_ = true;
  std::vector<std::string> selection_;
  bool deletingBatch_ = false;
  std::string searchQuery_;
  std::string sortBy_ = "title_asc";
  std::vector<std::shared_ptr<nlohmann::json>> listed_;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 16};
  Gtk::Label total_;
  Gtk::Label targeted_;
  Gtk::Button selectAll_;
  Gtk::Button upload_;
  Gtk::Box searchBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry search_;
  Gtk::ComboBoxText sort_;
  Gtk::Box bulkBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::CheckButton bulkCheck_;
  Gtk::Label bulkCount_;
  Gtk::Button bulkDeselect_;
  Gtk::Button bulkDelete_;
  Gtk::Spinner bulkSpinner_;
  Gtk::Box errorBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label errorLabel_;
  Gtk::Button retry_;
  Gtk::Stack body_;
  Gtk::Label empty_;
  Gtk::Box noMatch_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label noMatchLabel_;
  Gtk::Button clearSearch_;
  Gtk::ScrolledWindow scroller_;
  ui::VirtualList list_;

  sigc::connection bulkToggled_;
  sigc::connection searchChanged_;
  sigc::connection refreshIdle_;
  sigc::connection windowResized_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
