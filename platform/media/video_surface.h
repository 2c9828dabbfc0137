#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>

#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/media/media_player.h"
#include "platform/media/subtitle_view.h"
#include "platform/media/video_controls.h"

namespace quorlen::media {

class GlVideoView;
class SoftwareVideoView;

// The video of one player, contain-fit on black, with the standard controls
// and the built-in subtitle line.
//
// - The controls are built after the first frame is drawn, or on the first
//   pointer move or click over the picture, whichever comes first: laying
//   them out on the way to the first frame delays it by about half.
// - Draws through OpenGL, or through the engine's software renderer when GL
//   cannot be used (the switch happens by itself, once per process).
// - Bound to one player at a time; the surface's render context is released
//   before the surface lets go of its player, in either destruction order.
// - Not on screen means paused: unmapping the picture pauses the player.
// - Full screen is a view over the whole program window, inside it: the
//   window itself never goes full screen.
class VideoSurface : public Gtk::Box {
 public:
  explicit VideoSurface(async::Clock& clock = async::Clock::system());
  ~VideoSurface() override;
  VideoSurface(const VideoSurface&) = delete;
  VideoSurface& operator=(const VideoSurface&) = delete;

  // nullptr unbinds.
  void setPlayer(std::shared_ptr<MediaPlayer> player);
  const std::shared_ptr<MediaPlayer>& player() const { return player_; }

  bool isFullscreen() const { return fullscreenWindow_ != nullptr; }
  // Does nothing until the surface is inside a window.
  void enterFullscreen();
  void exitFullscreen();
  sigc::signal<void(bool)>& signalFullscreenChanged() { return fullscreenChanged_; }

  // Plain text, centred over the bottom of the picture; empty hides it.
  void setSubtitleText(const std::string& text);
  // Hides the control bar for good (thumbnails, previews) or brings it back.
  void setControlsEnabled(bool enabled);

  // A click on the picture. A handler returning true stops the default,
  // which toggles play and pause.
  sigc::signal<bool()>& signalTapped() { return tapped_; }
  // A render drew the player's picture: the first frame of a source, or any
  // later one. Right after a surface attaches to a source that is already
  // playing, the first of these may still show black.
  sigc::signal<void()>& signalFrameRendered() { return frameRendered_; }

  bool softwareRendering() const { return softwareView_ != nullptr; }
  // Builds the controls now if they are not built yet.
  VideoControls& controls();
  // The controls' names, kept for controls built later.
  void setControlNames(VideoControls::Names names);
  SubtitleView& subtitleView() { return subtitle_; }
  // The picture with its overlays: the widget that takes taps and moves into
  // the full-screen view.
  Gtk::EventBox& picture() { return frame_; }

 private:
  void useSoftwareRendering();
  void bindView();
  void releaseView();
  void buildControls();
  void syncControls();
  void togglePlayback();
  void showControls();
  void scheduleHide();
  void onFrameRendered();
  void onPlaying(bool playing);
  void onUnmapped();
  bool onButtonPress(GdkEventButton* event);
  bool onWindowKey(GdkEventKey* event);
  static void onWindowDestroyed(GtkWidget* window, gpointer surface);

  async::Clock& clock_;
  std::shared_ptr<MediaPlayer> player_;
  std::vector<sigc::connection> playerConnections_;

  Gtk::EventBox frame_;
  Gtk::Overlay overlay_;
  std::unique_ptr<GlVideoView> glView_;
  std::unique_ptr<SoftwareVideoView> softwareView_;
  sigc::connection viewFrames_;
  SubtitleView subtitle_;
  Gtk::Revealer controlsRevealer_;
  std::unique_ptr<VideoControls> controls_;
  VideoControls::Names controlNames_;
  sigc::connection pendingControls_;
  bool controlsEnabled_ = true;
  async::Timer hideTimer_;
  bool compact_ = false;

  Gtk::Window* fullscreenWindow_ = nullptr;
  Gtk::Overlay* fullscreenHost_ = nullptr;
  std::unique_ptr<Gtk::Overlay> ownHost_;
  gulong windowDestroyHandler_ = 0;
  sigc::connection windowKeys_;
  // Set while the picture moves between parents: that unmap is not "off
  // screen".
  bool moving_ = false;

  sigc::signal<void(bool)> fullscreenChanged_;
  sigc::signal<bool()> tapped_;
  sigc::signal<void()> frameRendered_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::media
