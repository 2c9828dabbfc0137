#pragma once

#include <memory>

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include "platform/media/media_player.h"

namespace quorlen::media {

// Draws a player with the engine's software renderer into a cairo image, for
// displays without usable OpenGL.
class SoftwareVideoView : public Gtk::DrawingArea {
 public:
  SoftwareVideoView();
  ~SoftwareVideoView() override;

  void setPlayer(std::shared_ptr<MediaPlayer> player);

  // A video frame was drawn.
  sigc::signal<void()>& signalFrameRendered() { return frameRendered_; }

 protected:
  void on_realize() override;
  void on_unrealize() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void attachRenderer();
  void releaseRenderer();

  std::shared_ptr<MediaPlayer> player_;
  std::unique_ptr<VideoRenderer> renderer_;
  Cairo::RefPtr<Cairo::ImageSurface> image_;
  sigc::connection redraw_;
  sigc::connection invalidated_;
  sigc::signal<void()> frameRendered_;
};

}  // namespace quorlen::media
