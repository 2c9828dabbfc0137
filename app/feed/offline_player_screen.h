#pragma once

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/core/models/video_model.h"
#include "app/feed/video_player_item.h"

namespace quorlen::app {

// One stored video in a full player page under a black bar with its title.
// The page chooses nothing: the player item plays the decrypted copy while
// offline (and removes it when it closes) or streams the video online.
class OfflinePlayerScreen : public Gtk::Box {
 public:
  explicit OfflinePlayerScreen(VideoModel video, VideoPlayerItem::Environment environment = {});

  const VideoModel& video() const { return video_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Label& titleLabel() { return title_; }
  VideoPlayerItem& item() { return *item_; }

 private:
  void nameBackButton();

  VideoModel video_;
  Gtk::Box bar_;
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Box body_;
  std::unique_ptr<VideoPlayerItem> item_;
};

}  // namespace quorlen::app
