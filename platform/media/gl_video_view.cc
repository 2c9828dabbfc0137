#include "platform/media/gl_video_view.h"

#include <epoxy/gl.h>
#include <glibmm/main.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/async/error_hook.h"
#include "platform/log/log.h"
#include "platform/media/media_error.h"

namespace quorlen::media {

namespace {

// The name of the OpenGL driver of the current context when it rasterizes
// on the CPU. GTK 3 composes the widgets above a GL area by reading its
// pixels back and uploading them again every frame; on such a driver that
// costs several times what libmpv's own software renderer does.
// QUORLEN_VIDEO_OUTPUT=gl keeps OpenGL anyway.
std::optional<std::string> softwareRasterizer() {
  const char* forced = g_getenv("QUORLEN_VIDEO_OUTPUT");
  if (forced && std::string_view(forced) == "gl") return std::nullopt;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer) return std::nullopt;
  const std::string_view name(renderer);
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"}) {
    if (name.find(software) != std::string_view::npos) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

GlVideoView::GlVideoView() {
  // Frames are drawn when the engine has one (or GTK needs a redraw, e.g. on
  // resize), not on every repaint of the overlays above.
  set_auto_render(false);
  set_has_alpha(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK);
}

GlVideoView::~GlVideoView() {
  pendingReport_.disconnect();
  releaseRenderer();
}

void GlVideoView::setPlayer(std::shared_ptr<MediaPlayer> player) {
  releaseRenderer();
  player_ = std::move(player);
  if (get_realized()) {
    attachRenderer();
    queue_render();
  }
}

void GlVideoView::on_realize() {
  Gtk::GLArea::on_realize();
  make_current();
  if (has_error()) {
    reportUnavailable();
    return;
  }
  if (const auto software = softwareRasterizer()) {
    log::info("media: OpenGL rasterizes on the CPU here (" + *software + "): video is drawn in software");
    reportUnavailable();
    return;
  }
  attachRenderer();
}

void GlVideoView::on_unrealize() {
  releaseRenderer();
  Gtk::GLArea::on_unrealize();
}

bool GlVideoView::on_render(const Glib::RefPtr<Gdk::GLContext>&) {
  if (!renderer_) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  // Rendered on every render signal, not only on new frames: GTK reallocates
  // the buffers on resize, and a paused picture must be drawn again.
  GLint fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  const int scale = get_scale_factor();
  renderer_->renderGl(fbo, get_allocated_width() * scale, get_allocated_height() * scale);
  // The engine may leave another framebuffer bound.
  attach_buffers();
  if (renderer_->hasFrame()) frameRendered_.emit();
  return true;
}

void GlVideoView::attachRenderer() {
  if (!player_ || renderer_ || unavailableReported_ || has_error()) return;
  try {
    renderer_ = player_->createVideoRenderer(VideoRenderer::Api::OpenGl);
  } catch (const MediaError& error) {
    log::warning(std::string("media: OpenGL video unavailable: ") + error.what());
    reportUnavailable();
    return;
  }
  if (!renderer_) return;
  redraw_ = renderer_->signalRedraw().connect([this] { queue_render(); });
  invalidated_ = renderer_->signalInvalidated().connect([this] {
    releaseRenderer();
    queue_render();
  });
}

void GlVideoView::releaseRenderer() {
  if (!renderer_) return;
  redraw_.disconnect();
  invalidated_.disconnect();
  // An OpenGL render context must be freed with its GL context current.
  if (get_realized()) make_current();
  renderer_.reset();
}

void GlVideoView::reportUnavailable() {
  if (unavailableReported_) return;
  unavailableReported_ = true;
  pendingReport_ = Glib::signal_idle().connect([this] {
    async::guardCallback("video surface", [this] { unavailable_.emit(); });
    return false;
  });
}

}  // namespace quorlen::media
