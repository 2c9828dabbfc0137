#pragma once

#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"

namespace quorlen::services {
class ApiService;
}

namespace quorlen::app {

class AppLocalizations;

// The profile's published videos: three portrait cells a row, each with its
// thumbnail and views; a tap opens the feed on that video with the whole
// list. Says so when there are none, and shows the failure line instead when
// the list could not be read.
// Inside a scrolled window, cells are made a batch at a time as the scrolled
// view nears the last one made, and a cell's thumbnail is requested only once
// the cell comes within a page of the visible area. Outside one, every cell
// is made and every thumbnail requested.
class VideosGrid : public Gtk::Box {
 public:
  VideosGrid(AppConfig config, std::vector<VideoModel> videos, bool failed, const AppLocalizations& texts);

  // Cells made at once, and at each step as the view nears the end.
  static constexpr int kCellBatch = 18;

  const std::vector<VideoModel>& videos() const { return videos_; }
  // The cells made so far, one per video in the list's order; all of them
  // once the view has come near the end.
  const std::vector<Gtk::Button*>& cells() const { return cells_; }
  // How many cells have asked for their thumbnail.
  std::size_t thumbnailsStarted() const { return started_; }

 private:
  void open(const std::string& videoId);
  void addCells(std::size_t count);
  void startThumbnail(std::size_t index);
  void findScroller();
  void scheduleUpdate();
  bool update();

  AppConfig config_;
  std::vector<VideoModel> videos_;
  std::shared_ptr<services::ApiService> api_;
  Gtk::Grid* grid_ = nullptr;
  std::vector<Gtk::Button*> cells_;
  // Where each cell's thumbnail goes; emptied once it is requested.
  std::vector<Gtk::Box*> slots_;
  std::size_t started_ = 0;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  std::vector<sigc::connection> scrollerSignals_;
  bool updatePending_ = false;
  // Whether the grid has been drawn once: until then updates wait for it.
  bool drawn_ = false;
};

}  // namespace quorlen::app
