#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <nlohmann/json.hpp>

#include "app/console_content/video_audience.h"
#include "app/core/models/iso_date_time.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class AppLocalizations;
class ManagementProvider;

// Who in the company must watch one library video, by which date and after
// which other video. Works on copies of the record's lists, so closing
// without saving changes nothing; keeps its record alive, as a reload may
// replace the list under it. A failed save keeps the dialog open.
class VideoAudienceDialog : public Gtk::Box {
 public:
  // Windows at least this wide show the deadline and prerequisite side by side.
  static constexpr int kWideWidth = 600;
  // The content's width, where the window leaves room for it.
  static constexpr int kContentWidth = 450;
  static constexpr int kYearDays = 365;

  // The record's audience as the dialog starts from it.
  struct Start {
    VideoAudience::Lists lists;
    std::optional<DateTime> dueDate;
    std::optional<std::string> prerequisite;
  };
  // None when the record has no id, a "dueDate" that does not parse, an
  // audience list holding a non-text or a prerequisite that is not a text:
  // saving such a record would lose what it holds.
  static std::optional<Start> readRecord(const nlohmann::json& record);

  // Opens the dialog of `record` above `parent`, with the console state of
  // the scope above it; a record readRecord() refuses opens nothing and says
  // so in red.
  static void show(Gtk::Widget& parent, std::shared_ptr<nlohmann::json> record,
                   async::Clock& clock = async::Clock::system());

  struct Tile {
    Gtk::CheckButton check;
    Gtk::Box text{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Box titleLine{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Label title;
    // The collaborators' "Via" hint.
    Gtk::Label hint;
    Gtk::Label subtitle;
    std::string key;
  };

  VideoAudienceDialog(ui::DialogHandle<bool> handle, std::shared_ptr<nlohmann::json> record,
                      std::shared_ptr<ManagementProvider> provider, Start start, const AppLocalizations& texts,
                      async::Clock& clock);
  ~VideoAudienceDialog() override;

  // ---- For tests and automation ----------------------------------------------
  const VideoAudience& audience() const { return audience_; }
  const std::optional<DateTime>& dueDate() const { return dueDate_; }
  const std::optional<std::string>& prerequisite() const { return prerequisite_; }
  Gtk::Notebook& tabs() { return tabs_; }
  // The tile of a listed sector or region, or nullptr.
  Tile* groupTile(VideoAudience::Tab tab, const std::string& name);
  // The tile of the employee at `index` of the company's list.
  Tile* memberTile(std::size_t index);
  Gtk::Button& selectAllButton(VideoAudience::Tab tab);
  // The text a tab shows in place of its tiles, or "".
  std::string noticeText(VideoAudience::Tab tab) const;
  std::string coverageText() const { return coverage_.get_text(); }
  Gtk::Entry& searchEntry() { return search_; }
  // The 7- or 15-day chip.
  Gtk::Button& chip(int days) { return days == 7 ? week_ : fortnight_; }
  bool chipSelected(int days) const;
  Gtk::Button& calendarButton() { return calendar_; }
  std::string dueText() const { return due_.get_text(); }
  Gtk::ComboBoxText& prerequisiteBox() { return prerequisiteBox_; }
  // The value of each entry of the drop-down, none for "no prerequisite".
  const std::vector<std::optional<std::string>>& prerequisiteEntries() const { return prerequisiteIds_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& cancelButton() { return cancel_; }
  bool stacked() const { return boxes_.get_orientation() == Gtk::ORIENTATION_VERTICAL; }

 protected:
  void on_map() override;

 private:
  struct GroupPage {
    explicit GroupPage(VideoAudience::Tab t) : tab(t) {}
    VideoAudience::Tab tab;
    std::vector<std::string> listed;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Button selectAll;
    // "None registered", or a list that could not be read.
    Gtk::Label notice;
    std::vector<std::unique_ptr<Tile>> tiles;
  };

  void buildHeader();
  void buildDeadlineBox();
  void buildPrerequisiteBox();
  void buildDepartmentsTabList();
  void buildRegionsTabList();
  void buildCollaboratorsTabList();
  void buildGroupTab(GroupPage& page, const std::vector<std::string>& names, bool available,
                     const std::string& noneText);
  Gtk::Button& buildDeadlineOption(Gtk::Button& chip, const std::string& label, int days);
  // Shows the working state again; runs after every change of it.
  void rebuild();
  // Stacks the two boxes in narrow windows.
  void relayout();
  bool windowIsWide() const;
  int contentWidth() const;
  void rebuildGroups(GroupPage& page);
  void rebuildMembers();
  void rebuildPrerequisites();
  DateTime now() const;
  DateTime chipDate(int days) const;
  async::Task<void> pickDueDate(async::LifetimeToken::Weak alive);
  async::Task<void> save(async::LifetimeToken::Weak alive);

  ui::DialogHandle<bool> handle_;
  std::shared_ptr<nlohmann::json> record_;
  std::shared_ptr<ManagementProvider> provider_;
  const AppLocalizations& texts_;
  async::Clock& clock_;
  VideoAudience audience_;
  std::optional<DateTime> dueDate_;
  std::optional<std::string> prerequisite_;
  std::string searchText_;
  bool updating_ = false;
  bool saving_ = false;
  bool wide_ = true;
  int width_ = kContentWidth;
  sigc::connection windowResized_;

  Gtk::Box boxes_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box deadlineBox_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Button week_;
  Gtk::Button fortnight_;
  Gtk::Button calendar_;
  Gtk::Label due_;
  Gtk::Box prerequisiteColumn_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::ComboBoxText prerequisiteBox_;
  std::vector<std::optional<std::string>> prerequisiteIds_;
  std::vector<std::string> prerequisiteLabels_;
  Gtk::Notebook tabs_;
  GroupPage sectors_{VideoAudience::Tab::Sectors};
  GroupPage regions_{VideoAudience::Tab::Regions};
  Gtk::Box collaborators_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Entry search_;
  Gtk::Label coverage_;
  Gtk::Button selectAllMembers_;
  bool employeesAvailable_ = true;
  Gtk::Label membersNotice_;
  Gtk::Box members_{Gtk::ORIENTATION_VERTICAL, 4};
  std::vector<std::unique_ptr<Tile>> memberTiles_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancel_;
  Gtk::Button save_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
