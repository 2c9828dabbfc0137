#pragma once

#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/treeview.h>

#include "app/console_content/track_editor_state.h"
#include "app/core/controls/hinted_text_view.h"
#include "app/core/models/track_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::ui {
class Messenger;
}

namespace quorlen::app {

class AppLocalizations;

// The bottom sheet that creates a track or changes one. It owns its working
// state, built when it opens (the console's employees and videos of that
// moment); nothing is sent before "save". The videos are ordered by dragging
// a row's handle or with Alt+Up/Alt+Down on a row. A save closes the sheet
// only when the backend took it; a failure keeps everything entered.
class TrackEditorSheet : public Gtk::Box {
 public:
  TrackEditorSheet(const AppLocalizations& texts, std::shared_ptr<TrackEditorState> state,
                   ui::DialogHandle<bool> handle, ui::Messenger* messenger);
  ~TrackEditorSheet() override;

  // Builds the working state and opens the sheet above `context`; returns
  // once it is open. True when it closed after a successful save.
  static void open(Gtk::Widget& context, std::optional<TrackModel> track);
  // The sheet open above `context` right now, if any.
  static TrackEditorSheet* shown(const Gtk::Widget& context);

  TrackEditorState& state() { return *state_; }
  // Reads the fields into the state (the body a save would send).
  nlohmann::ordered_json body();
  void save();
  bool saving() const { return saving_; }
  void openAddVideos();
  // Drop of the row dragged from `from` on row `target`, before or after it.
  void dropRow(std::size_t from, std::size_t target, bool after);
  // What Alt+Up (-1) or Alt+Down (+1) does on row `index`.
  void moveRowBy(std::size_t index, int step);
  void removeRow(std::size_t index);
  void refreshVideos();

  Gtk::Entry& titleEntry() { return title_; }
  HintedTextView& descriptionView() { return description_; }
  Gtk::Entry& thumbnailEntry() { return thumbnail_; }
  Gtk::Entry& bonusEntry() { return bonus_; }
  Gtk::Entry& deadlineEntry() { return deadline_; }
  Gtk::Entry& departmentsEntry() { return departments_; }
  Gtk::Switch& activeSwitch() { return active_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& addButton() { return add_; }
  Gtk::ListBox& videoRows() { return videos_; }
  Gtk::TreeView& employeeView() { return employees_; }
  // Ticks or unticks employee row `index`, as a click does.
  void toggleEmployee(std::size_t index);

 private:
  struct EmployeeColumns : Gtk::TreeModelColumnRecord {
    EmployeeColumns() {
      add(ticked);
      add(name);
    }
    Gtk::TreeModelColumn<bool> ticked;
    Gtk::TreeModelColumn<Glib::ustring> name;
  };

  Gtk::Widget& field(Gtk::Widget& input, const std::string& label, const char* icon);
  Gtk::Widget* buildVideoRow(std::size_t index);
  void readFields();
  void finishSave(bool ok);

  const AppLocalizations& texts_;
  std::shared_ptr<TrackEditorState> state_;
  ui::DialogHandle<bool> handle_;
  ui::Messenger* messenger_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_;
  Gtk::Entry title_;
  HintedTextView description_;
  Gtk::Entry thumbnail_;
  Gtk::Entry bonus_;
  Gtk::Entry deadline_;
  Gtk::Entry departments_;
  EmployeeColumns employeeColumns_;
  Glib::RefPtr<Gtk::ListStore> employeeStore_;
  Gtk::ScrolledWindow employeeScroller_;
  Gtk::TreeView employees_;
  Gtk::Label videosHeading_;
  Gtk::Button add_;
  Gtk::ScrolledWindow videoScroller_;
  Gtk::ListBox videos_;
  Gtk::Label noVideos_;
  Gtk::Switch active_;
  Gtk::Button save_;
  bool saving_ = false;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
