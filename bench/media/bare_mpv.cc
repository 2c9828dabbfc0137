/*
 * Plays a source through libmpv's render API into a GTK GL area and notes when the first video
 * frame is rendered. mpv's callbacks only queue idles; on the main loop these drain events or
 * queue a redraw, and the area's render signal then has mpv draw into its framebuffer. The core
 * lives as long as the object, while the render context follows the area's realization and must be
 * freed before the core.
 */
#include "bench/media/bare_mpv.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <utility>

// Last: the X11 headers behind GLX define macros that clash with glibmm.
#include <epoxy/gl.h>
#include <epoxy/glx.h>

namespace quorlen::bench {

BareMpv::BareMpv() {
  handle_ = mpv_create();
  const std::pair<const char*, const char*> options[] = {{"config", "no"},
                                                         {"load-scripts", "no"},
                                                         {"ytdl", "no"},
                                                         {"terminal", "no"},
                                                         {"osd-level", "0"},
                                                         {"sid", "no"},
                                                         {"idle", "yes"},
                                                         {"pause", "yes"},
                                                         {"keep-open", "yes"},
                                                         {"vo", "libmpv"},
                                                         {"ao", "null"},
                                                         {"hwdec", "no"},
                                                         {"video-timing-offset", "0"}};
  // Set before mpv_initialize, because config and load-scripts take effect during it. With pause
  // on, an opened source still shows its first frame, then holds there until setPaused(false).
  for (const auto& [name, value] : options) mpv_set_option_string(handle_, name, value);
  mpv_initialize(handle_);
  // mpv may call this from a thread of its own and forbids calls into its API from inside it, so
  // it only queues an idle, which GLib allows from any thread.
  mpv_set_wakeup_callback(
      handle_,
      [](void* self) {
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer data) -> gboolean {
              auto* bare = static_cast<BareMpv*>(data);
              // One wakeup can stand for several events, so this reads until the queue is empty;
              // the zero timeout keeps it from blocking.
              while (bare->handle_ && mpv_wait_event(bare->handle_, 0)->event_id != MPV_EVENT_NONE) {
              }
              return G_SOURCE_REMOVE;
            },
            self, nullptr);
      },
      this);
  area_.set_auto_render(false);
  area_.signal_realize().connect([this] { createContext(); });
  // Runs ahead of the default handler, which drops the GL context that freeContext still needs.
  area_.signal_unrealize().connect([this] { freeContext(); }, false);
  area_.signal_render().connect([this](const Glib::RefPtr<Gdk::GLContext>&) { return render(); }, false);
}

BareMpv::~BareMpv() {
  mpv_set_wakeup_callback(handle_, nullptr, nullptr);
  freeContext();
  // Idles queued before the context went still point here.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  mpv_terminate_destroy(handle_);
}

void BareMpv::open(const std::string& source) {
  const char* command[] = {"loadfile", source.c_str(), nullptr};
  mpv_command_async(handle_, 0, command);
}

void BareMpv::setPaused(bool paused) {
  const char* command[] = {"set", "pause", paused ? "yes" : "no", nullptr};
  mpv_command_async(handle_, 0, command);
}

void* BareMpv::procAddress(void*, const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void BareMpv::createContext() {
  area_.make_current();
  mpv_opengl_init_params init{&procAddress, nullptr};
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context_create(&context_, handle_, params);
  mpv_render_context_set_update_callback(
      context_,
      [](void* self) {
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer data) -> gboolean {
              auto* bare = static_cast<BareMpv*>(data);
              // An idle queued earlier may run after freeContext, hence the null check.
              if (bare->context_ && (mpv_render_context_update(bare->context_) & MPV_RENDER_UPDATE_FRAME)) {
                bare->hasFrame_ = true;
                bare->area_.queue_render();
              }
              return G_SOURCE_REMOVE;
            },
            self, nullptr);
      },
      this);
}

void BareMpv::freeContext() {
  // Both unrealize and the destructor come here; the second finds nothing left to free.
  if (!context_) return;
  mpv_render_context_set_update_callback(context_, nullptr, nullptr);
  area_.make_current();
  mpv_render_context_free(context_);
  context_ = nullptr;
}

bool BareMpv::render() {
  if (!context_) return true;
  GLint fbo = 0;
  // A GLArea draws into a framebuffer of its own, not number 0, so mpv is given the one bound now,
  // sized in device pixels: a 640x360 area at scale 2 makes 1280x720.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  const int scale = area_.get_scale_factor();
  mpv_opengl_fbo target{fbo, area_.get_allocated_width() * scale, area_.get_allocated_height() * scale, 0};
  int flip = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &target}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context_render(context_, params);
  // Renders before mpv has announced a first frame are not counted.
  if (hasFrame_) {
    ++frames_;
    if (!drawn_) drawn_ = Clock::now();
  }
  return true;
}

}  // namespace quorlen::bench
