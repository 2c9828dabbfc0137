#pragma once

#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include "app/console_content/track_editor_state.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class AppLocalizations;

// Over the track editor: the company's videos with a tick each, to put them
// into the track or take them out. Every tick changes the editor's working
// state at once and tells the editor to redraw.
class TrackAddVideosSheet : public Gtk::Box {
 public:
  TrackAddVideosSheet(const AppLocalizations& texts, std::shared_ptr<TrackEditorState> state,
                      std::function<void()> changed, ui::DialogHandle<bool> handle);

  // Ticks or unticks the row of available video `index`, as a click does.
  void toggle(std::size_t index);
  bool ticked(std::size_t index) const;
  Gtk::TreeView& view() { return view_; }
  Gtk::Button& doneButton() { return done_; }

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(picked);
      add(title);
      add(publicId);
      add(tooltip);
    }
    Gtk::TreeModelColumn<bool> picked;
    Gtk::TreeModelColumn<Glib::ustring> title;
    Gtk::TreeModelColumn<Glib::ustring> publicId;
    // The title escaped: a tree view reads its tooltips as markup.
    Gtk::TreeModelColumn<Glib::ustring> tooltip;
  };

  void syncTicks();

  std::shared_ptr<TrackEditorState> state_;
  std::function<void()> changed_;
  ui::DialogHandle<bool> handle_;
  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::ScrolledWindow scroller_;
  Gtk::TreeView view_;
  Gtk::Button done_;
};

}  // namespace quorlen::app
