#include "platform/media/mpv_video_renderer.h"

#include <vector>

#include <epoxy/egl.h>
#include <epoxy/glx.h>
#include <gdk/gdk.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include "platform/log/log.h"
#include "platform/media/core_reaper.h"
#include "platform/media/main_loop_wakeup.h"
#include "platform/media/media_error.h"
#include "platform/media/mpv_core.h"

// Last: the X11 headers define macros (None, Status, Bool) that clash with
// anything included after them.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace quorlen::media {

namespace {

void* glProcAddress(void*, const char* name) {
  GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_WAYLAND
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) return reinterpret_cast<void*>(eglGetProcAddress(name));
#endif
#ifdef GDK_WINDOWING_X11
  if (display && GDK_IS_X11_DISPLAY(display)) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }
#endif
  return nullptr;
}

// Video goes to the null output while no render context exists (see
// MpvCore). Switching the output keeps the video track: a clip without audio
// goes on playing. A property set needs no reply; id 0 is ignored.
void drawThroughContext(mpv_handle* handle) {
  const char* value = "libmpv";
  mpv_set_property_async(handle, 0, "vo", MPV_FORMAT_STRING, &value);
}

// Must finish before the context is freed: freeing a context in use drops the
// video track for good (and a clip without audio ends with an error). Waits
// for the engine's core thread only, never for the renderer's thread.
void drawToNullOutput(mpv_handle* handle) {
  const char* value = "null";
  mpv_set_property(handle, "vo", MPV_FORMAT_STRING, &value);
}

}  // namespace

MpvVideoRenderer::MpvVideoRenderer(std::shared_ptr<MpvCore> core, std::shared_ptr<Link> link, Api api)
    : core_(std::move(core)), link_(std::move(link)), api_(api) {
  link_->renderer = this;
  if (!core_) return;
  try {
    createContext();
  } catch (...) {
    link_->renderer = nullptr;
    throw;
  }
}

void MpvVideoRenderer::attachCore(std::shared_ptr<MpvCore> core) {
  core_ = std::move(core);
  // The context is made on the next render, where an OpenGL one has its GL
  // context current.
  signalRedraw().emit();
}

bool MpvVideoRenderer::ensureContext() {
  if (context_) return true;
  if (!core_ || failed_) return false;
  try {
    createContext();
  } catch (const MediaError& error) {
    failed_ = true;
    log::warning(std::string("media: ") + error.what());
    return false;
  }
  return true;
}

void MpvVideoRenderer::createContext() {
  mpv_opengl_init_params glInit{&glProcAddress, nullptr};
  std::vector<mpv_render_param> params;
  params.push_back({MPV_RENDER_PARAM_API_TYPE,
                    const_cast<char*>(api_ == Api::OpenGl ? MPV_RENDER_API_TYPE_OPENGL : MPV_RENDER_API_TYPE_SW)});
  if (api_ == Api::OpenGl) params.push_back({MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit});
  params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
  core_->waitForRenderContextGone();
  const int rc = mpv_render_context_create(&context_, core_->handle(), params.data());
  if (rc < 0) {
    context_ = nullptr;
    throw MediaError(MediaError::Kind::EngineUnavailable,
                     std::string("The video renderer could not start: ") + mpv_error_string(rc));
  }
  wakeup_ = std::make_unique<MainLoopWakeup>([this] { onUpdate(); });
  // Runs on engine threads: it only queues the coalesced idle.
  mpv_render_context_set_update_callback(context_, &MainLoopWakeup::notifyCallback, wakeup_.get());
  drawThroughContext(core_->handle());
}

MpvVideoRenderer::~MpvVideoRenderer() {
  if (link_->renderer == this) link_->renderer = nullptr;
  if (!context_) return;
  mpv_render_context_set_update_callback(context_, nullptr, nullptr);
  wakeup_.reset();
  if (api_ == Api::OpenGl) {
    // Needs the GL context, current on this thread.
    drawToNullOutput(core_->handle());
    mpv_render_context_free(context_);
    return;
  }
  // A frame handed over and never drawn holds the engine's video thread for
  // up to 200 ms, and freeing waits for that thread: the free goes to the
  // worker, which holds the core until it is done.
  core_->renderContextLeaving();
  CoreReaper::run([core = core_, context = context_] {
    drawToNullOutput(core->handle());
    mpv_render_context_free(context);
    core->renderContextGone();
  });
}

void MpvVideoRenderer::renderGl(int fbo, int width, int height) {
  if (api_ != Api::OpenGl || width <= 0 || height <= 0) return;
  if (!ensureContext()) {
    // Black until the engine has started.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  mpv_opengl_fbo target{fbo, width, height, 0};
  int flipY = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &target},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(context_, params);
}

void MpvVideoRenderer::renderSoftware(int width, int height, std::size_t stride, void* pixels) {
  if (api_ != Api::Software || width <= 0 || height <= 0 || !pixels || !ensureContext()) return;
  int size[2] = {width, height};
  // cairo's RGB24 on a little-endian machine.
  char format[] = "bgr0";
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SW_SIZE, size},      {MPV_RENDER_PARAM_SW_FORMAT, format},
      {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, pixels},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(context_, params);
}

void MpvVideoRenderer::invalidate() { signalInvalidated().emit(); }

void MpvVideoRenderer::videoReady() {
  // Without a context yet, the output switch that follows its creation
  // announces the picture again.
  if (!context_) return;
  hasFrame_ = true;
  signalRedraw().emit();
}

// Every update is drawn, with or without a new frame: the engine waits only
// 200 ms for a frame to be rendered, then keeps it as the current picture and
// stops announcing it. A main loop that was that late must still draw it.
void MpvVideoRenderer::onUpdate() {
  if (!context_) return;
  if (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) hasFrame_ = true;
  signalRedraw().emit();
}

}  // namespace quorlen::media
