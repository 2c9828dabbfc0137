#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <nlohmann/json.hpp>

#include "app/core/models/track_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::ui {
class VirtualList;
}

namespace quorlen::app {

class TrackProvider;

// The company's learning tracks: cards with their figures and actions, the
// editor for new and changed tracks, deletion after a confirmation, and each
// track's progress report per employee. The track state holder is shared
// with the learner's pages: while it loads anything, the tab is a spinner.
// A failed load shows the failure with a retry, never the empty state.
class TracksTab : public Gtk::Box {
 public:
  TracksTab();
  ~TracksTab() override;

  // A rate of 0..1 as a whole percentage, rounded down (0.29 gives 29).
  static int percent(double rate);

  // Starts the report's load and shows the rows cached so far.
  void openReport(const TrackModel& track);
  void closeReport();
  const std::optional<TrackModel>& reportTrack() const { return reportTrack_; }
  // Opens the editor sheet; none creates a track.
  void openEditor(std::optional<TrackModel> track);
  void confirmDelete(const TrackModel& track);

  // The list of cards or report rows on screen, or nullptr.
  ui::VirtualList* rows() const { return rows_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  std::unique_ptr<Gtk::Widget> buildList(TrackProvider& tracks);
  std::unique_ptr<Gtk::Widget> buildReport(TrackProvider& tracks);
  std::unique_ptr<Gtk::Widget> buildTrackCard(const TrackModel& track);
  std::unique_ptr<Gtk::Widget> buildReportRow(const nlohmann::json& row);
  Gtk::Widget* buildEmptyState();

  ui::Rebuilder body_;
  std::optional<TrackModel> reportTrack_;
  ui::VirtualList* rows_ = nullptr;
  sigc::connection firstLoad_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
