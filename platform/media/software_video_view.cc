/*
 * Paints video on the CPU: each draw has the player's software renderer fill a cairo image, which
 * is then painted onto the widget. The renderer lives only while the widget is realized and has a
 * player, so setPlayer() and the realize handlers share attachRenderer() and releaseRenderer().
 * Its redraw signal queues the next draw; its invalidated signal drops it, after which draws are
 * black.
 */
#include "platform/media/software_video_view.h"

#include "platform/log/log.h"
#include "platform/media/media_error.h"

namespace quorlen::media {

SoftwareVideoView::SoftwareVideoView() { add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK); }

SoftwareVideoView::~SoftwareVideoView() { releaseRenderer(); }

void SoftwareVideoView::setPlayer(std::shared_ptr<MediaPlayer> player) {
  releaseRenderer();
  player_ = std::move(player);
  if (get_realized()) attachRenderer();
  queue_draw();
}

void SoftwareVideoView::on_realize() {
  Gtk::DrawingArea::on_realize();
  attachRenderer();
}

void SoftwareVideoView::on_unrealize() {
  releaseRenderer();
  Gtk::DrawingArea::on_unrealize();
}

bool SoftwareVideoView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int scale = get_scale_factor();
  const int width = get_allocated_width() * scale;
  const int height = get_allocated_height() * scale;
  if (!renderer_ || width <= 0 || height <= 0) {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    return true;
  }
  if (!image_ || image_->get_width() != width || image_->get_height() != height) {
    image_ = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  }
  // Cairo needs flush() before outside code writes the pixels and mark_dirty() after, or it may
  // paint stale content.
  image_->flush();
  renderer_->renderSoftware(width, height, static_cast<std::size_t>(image_->get_stride()), image_->get_data());
  image_->mark_dirty();
  // At scale 2 a 400x300 widget gets an 800x600 image; the device scale makes it cover 400x300
  // again.
  cairo_surface_set_device_scale(image_->cobj(), scale, scale);
  cr->set_source(image_, 0, 0);
  cr->paint();
  if (renderer_->hasFrame()) frameRendered_.emit();
  return true;
}

void SoftwareVideoView::attachRenderer() {
  if (!player_ || renderer_) return;
  try {
    renderer_ = player_->createVideoRenderer(VideoRenderer::Api::Software);
  } catch (const MediaError& error) {
    log::warning(std::string("media: software video unavailable: ") + error.what());
    return;
  }
  if (!renderer_) return;
  redraw_ = renderer_->signalRedraw().connect([this] { queue_draw(); });
  invalidated_ = renderer_->signalInvalidated().connect([this] {
    releaseRenderer();
    queue_draw();
  });
}

void SoftwareVideoView::releaseRenderer() {
  redraw_.disconnect();
  invalidated_.disconnect();
  renderer_.reset();
  image_.clear();
}

}  // namespace quorlen::media
