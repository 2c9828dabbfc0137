#pragma once

#include <memory>

#include <gtkmm/glarea.h>

#include "platform/media/media_player.h"

namespace quorlen::media {

// Draws a player through OpenGL. The render context lives exactly while the
// area is realized: it is made in realize and freed in unrealize before the
// base class drops the GL context.
class GlVideoView : public Gtk::GLArea {
 public:
  GlVideoView();
  ~GlVideoView() override;

  void setPlayer(std::shared_ptr<MediaPlayer> player);

  // GL could not be used here (no context, or the engine refused it); emitted
  // from an idle, so the owner may replace this widget.
  sigc::signal<void()>& signalUnavailable() { return unavailable_; }
  // A video frame was drawn (the GL context is current, the area's buffers
  // attached).
  sigc::signal<void()>& signalFrameRendered() { return frameRendered_; }

 protected:
  void on_realize() override;
  void on_unrealize() override;
  bool on_render(const Glib::RefPtr<Gdk::GLContext>& context) override;

 private:
  void attachRenderer();
  void releaseRenderer();
  void reportUnavailable();

  std::shared_ptr<MediaPlayer> player_;
  std::unique_ptr<VideoRenderer> renderer_;
  sigc::connection redraw_;
  sigc::connection invalidated_;
  sigc::connection pendingReport_;
  bool unavailableReported_ = false;
  sigc::signal<void()> unavailable_;
  sigc::signal<void()> frameRendered_;
};

}  // namespace quorlen::media
