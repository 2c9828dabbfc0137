#pragma once

#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"

namespace quorlen::app {

class AppLocalizations;

// The profile's published videos: three portrait cells a row, each with its
// thumbnail and views; a tap opens the feed on that video with the whole
// list. Says so when there are none, and shows the failure line instead when
// the list could not be read.
class VideosGrid : public Gtk::Box {
 public:
  VideosGrid(AppConfig config, std::vector<VideoModel> videos, bool failed, const AppLocalizations& texts);

  const std::vector<VideoModel>& videos() const { return videos_; }
  // One per video, in the list's order.
  const std::vector<Gtk::Button*>& cells() const { return cells_; }

 private:
  void open(const std::string& videoId);

  AppConfig config_;
  std::vector<VideoModel> videos_;
  std::vector<Gtk::Button*> cells_;
};

}  // namespace quorlen::app
