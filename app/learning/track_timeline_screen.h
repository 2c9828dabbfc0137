#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/models/track_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class TrackModuleRow;
class TrackProvider;
class TrackTimelineHeader;
class TrackTimelineTitleBar;

// One learning track as a vertical timeline: a collapsing title bar, the
// header card (reward, progress or the join button) and the track's modules
// in the backend's order, each done, locked or playable. A playable module
// opens the feed with the whole track as its list; the track is read again
// when the feed closes, so the states the backend computed meanwhile show.
//
// Everything shown comes from the track state holder, and only while its
// current track is the one this page asked for. Loads and joins belong to
// the holder and go on when the page closes; the page's part after them
// (drawing, the join's snack bar) runs only while it is on its navigator.
class TrackTimelineScreen : public Gtk::Box {
 public:
  // Modules are made in batches as the list nears the last one made.
  static constexpr std::size_t kRowBatch = 10;

  explicit TrackTimelineScreen(std::string trackId);
  ~TrackTimelineScreen() override;
  TrackTimelineScreen(const TrackTimelineScreen&) = delete;
  TrackTimelineScreen& operator=(const TrackTimelineScreen&) = delete;

  const std::string& trackId() const { return trackId_; }

  // What the page shows, for tests and the accessibility tree.
  ui::Rebuilder& body() { return body_; }
  bool showsSpinner() const { return spinnerShown_; }
  // The failure text (no track and no load running); null otherwise.
  Gtk::Label* failureLabel() const { return failure_; }
  // Null while the spinner shows.
  TrackTimelineTitleBar* titleBar() const { return titleBar_; }
  // Null unless the track shows.
  TrackTimelineHeader* header() const { return header_; }
  Gtk::Label* sectionTitle() const { return sectionTitle_; }
  Gtk::ScrolledWindow* scroller() const { return scroller_; }
  // The module rows made so far, in track order.
  const std::vector<TrackModuleRow*>& rows() const { return rows_; }

 protected:
  void on_map() override;

 private:
  enum class View { Loading, Failed, Timeline };

  TrackProvider* holder() const;
  std::shared_ptr<TrackProvider> sharedHolder() const;
  const AppLocalizations& texts() const;
  // Asks the holder for the track; the page waits for that reply.
  void load();
  void onHolderChanged();
  View viewOf(const TrackProvider& state) const;
  bool sameAsBuilt(const TrackProvider& state) const;
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildTimeline(const TrackModel& track, const AppLocalizations& l10n,
                                             std::size_t rowsWanted);
  void addRows(std::size_t count);
  void onModuleTapped(std::size_t index);
  void join();
  async::Task<void> playVideo(std::string videoId);
  void goBack();

  std::string trackId_;
  ui::Rebuilder body_;
  bool listening_ = false;
  bool loadAsked_ = false;
  bool loadStarted_ = false;
  bool joining_ = false;
  // Loads of this page still waiting for their reply.
  int loadsRunning_ = 0;

  // What the last build showed, to skip notifications that change none of it.
  View builtView_ = View::Loading;
  std::string builtError_;
  std::optional<TrackModel> builtTrack_;
  bool built_ = false;

  bool spinnerShown_ = false;
  Gtk::Label* failure_ = nullptr;
  TrackTimelineTitleBar* titleBar_ = nullptr;
  TrackTimelineHeader* header_ = nullptr;
  Gtk::Label* sectionTitle_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* rowList_ = nullptr;
  std::vector<TrackModuleRow*> rows_;
  // Rows that already played their entrance; a rebuild does not replay it.
  std::size_t enteredRows_ = 0;
  // The scroll offset a rebuild of the same track goes back to.
  std::optional<double> restoreOffset_;

  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
