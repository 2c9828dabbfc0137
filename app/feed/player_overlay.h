#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include "app/commerce/shoppable_button.h"
#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"
#include "app/feed/player_left_block.h"
#include "app/feed/player_progress_bar.h"
#include "app/feed/player_side_column.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {

class OfflineVideoProvider;

// The controls over a player page's video, each an overlay child of the
// page with its own anchor (so the picture between them still takes taps):
// the training progress bar, the left block, the buy-now pill and the side
// column. Shows what it is given; runs what no other part of the page owns
// (share link, the offline check of the shop, the download control, the
// creator's profile) and reports the rest through its signals.
class PlayerOverlay {
 public:
  PlayerOverlay(Gtk::Widget& page, async::Clock& clock);
  ~PlayerOverlay();
  PlayerOverlay(const PlayerOverlay&) = delete;
  PlayerOverlay& operator=(const PlayerOverlay&) = delete;

  // Adds the layers, lowest first, above what `page` already holds.
  void addLayersTo(Gtk::Overlay& page);

  void setVideo(const AppConfig& config, const VideoModel& video);
  // Cheap at every position event: the bar redraws only when it moves.
  void setProgress(std::chrono::milliseconds position, std::chrono::milliseconds duration);
  void setCounters(std::int64_t likes, bool liked, std::int64_t comments);

  // The share link of a video: the web front-end's address, "/video/", the
  // id as one path segment.
  static std::string shareLink(const std::string& videoId);
  void copyShareLink();
  void openProductOffer();

  // The product sheet is opened by its owner: the product's name and id.
  sigc::signal<void(std::string, std::optional<std::string>)>& signalOpenProduct() { return openProduct_; }

  PlayerProgressBar& progressBar() { return progress_; }
  PlayerLeftBlock& leftBlock() { return left_; }
  ShoppableButton& shopButton() { return shop_; }
  PlayerSideColumn& sideColumn() { return side_; }

 private:
  void watchOfflineState();
  void showDownloadState();
  void onDownloadTapped();
  void openCreatorProfile();
  OfflineVideoProvider* offlineProvider();

  Gtk::Widget& page_;
  AppConfig config_ = AppConfig::defaultConfig();
  VideoModel video_ = VideoModel(VideoModel::Fields{});
  std::chrono::milliseconds duration_{0};

  PlayerProgressBar progress_;
  PlayerLeftBlock left_;
  ShoppableButton shop_;
  PlayerSideColumn side_;

  ui::ListenerHandle offlineChanges_;
  bool hasOfflineState_ = false;
  sigc::connection hierarchy_;
  std::optional<ui::DialogHandle<bool>> removeDialog_;
  sigc::signal<void(std::string, std::optional<std::string>)> openProduct_;
  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
