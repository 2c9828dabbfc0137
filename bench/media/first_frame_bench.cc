// Time from opening a local clip to its first frame on screen, through
// MpvPlayer + VideoSurface and through bare libmpv in a Gtk::GLArea, in the
// same run and under the same conditions (same clip, window size, engine
// options, GL path; the core already started; the area realized before the
// open). Run under a display: xvfb-run -a bench_media_first_frame [runs].

#include <gtkmm.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "platform/media/core_reaper.h"
#include "platform/media/mpv_player.h"
#include "platform/media/testing/clip_encoder.h"
#include "platform/media/video_surface.h"

// Last: the X11 headers behind GLX define macros that clash with glibmm.
#include <epoxy/gl.h>
#include <epoxy/glx.h>

namespace {

using Clock = std::chrono::steady_clock;
using quorlen::media::ClipEncoder;
using quorlen::media::CoreReaper;
using quorlen::media::MpvPlayer;
using quorlen::media::PlayerSettings;
using quorlen::media::VideoSurface;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Time from open() to the render that first draws a video frame (taken
// inside the render handler on both sides).
double throughPlayer(const std::filesystem::path& clip, bool controls) {
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  VideoSurface surface;
  surface.setControlsEnabled(controls);
  window.add(surface);
  PlayerSettings settings;
  settings.audioOutput = "null";
  auto player = MpvPlayer::create(settings);
  surface.setPlayer(player);
  window.show_all();
  pumpUntil([&] { return surface.picture().get_mapped(); });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  std::optional<Clock::time_point> drawn;
  surface.signalFrameRendered().connect([&] {
    if (!drawn) drawn = Clock::now();
  });
  const auto start = Clock::now();
  quorlen::async::detach(player->openLocalFile(clip, false));
  if (!pumpUntil([&] { return drawn.has_value(); })) return -1;
  return ms(*drawn - start);
}

// The plain libmpv + GLArea wiring, as small as it gets, with the engine
// options of the program's players (the defaults run built-in scripts and
// the OSD, which cost the first frame more than anything measured here).
// Like any libmpv client it drains its events: an undrained client slows the
// core down.
class BareMpv {
 public:
  BareMpv() {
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
    for (const auto& [name, value] : options) mpv_set_option_string(handle_, name, value);
    mpv_initialize(handle_);
    mpv_set_wakeup_callback(
        handle_,
        [](void* self) {
          g_idle_add_full(
              G_PRIORITY_HIGH_IDLE,
              [](gpointer data) -> gboolean {
                auto* bare = static_cast<BareMpv*>(data);
                while (bare->handle_ && mpv_wait_event(bare->handle_, 0)->event_id != MPV_EVENT_NONE) {
                }
                return G_SOURCE_REMOVE;
              },
              self, nullptr);
        },
        this);
    area_.set_auto_render(false);
    area_.signal_realize().connect([this] { createContext(); });
    area_.signal_unrealize().connect([this] { freeContext(); }, false);
    area_.signal_render().connect([this](const Glib::RefPtr<Gdk::GLContext>&) { return render(); }, false);
  }
  ~BareMpv() {
    mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    freeContext();
    // Idles queued before the context went still point here.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    mpv_terminate_destroy(handle_);
  }

  Gtk::GLArea& area() { return area_; }
  void open(const std::string& path) {
    const char* command[] = {"loadfile", path.c_str(), nullptr};
    mpv_command_async(handle_, 0, command);
  }
  std::optional<Clock::time_point> drawn() const { return drawn_; }

 private:
  static void* procAddress(void*, const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }
  void createContext() {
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
  void freeContext() {
    if (!context_) return;
    mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    area_.make_current();
    mpv_render_context_free(context_);
    context_ = nullptr;
  }
  bool render() {
    if (!context_) return true;
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    const int scale = area_.get_scale_factor();
    mpv_opengl_fbo target{fbo, area_.get_allocated_width() * scale, area_.get_allocated_height() * scale, 0};
    int flip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(context_, params);
    if (hasFrame_ && !drawn_) drawn_ = Clock::now();
    return true;
  }

  mpv_handle* handle_ = nullptr;
  mpv_render_context* context_ = nullptr;
  Gtk::GLArea area_;
  bool hasFrame_ = false;
  std::optional<Clock::time_point> drawn_;
};

double throughBareMpv(const std::filesystem::path& clip) {
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  auto bare = std::make_unique<BareMpv>();
  window.add(bare->area());
  window.show_all();
  pumpUntil([&] { return bare->area().get_mapped(); });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  const auto start = Clock::now();
  bare->open(clip.string());
  if (!pumpUntil([&] { return bare->drawn().has_value(); })) return -1;
  return ms(*bare->drawn() - start);
}

struct Summary {
  double median;
  double min;
  double max;
};

Summary summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  std::setlocale(LC_NUMERIC, "C");

  gchar* directory = g_dir_make_tmp("quorlen-bench-XXXXXX", nullptr);
  ClipEncoder::Options options;
  options.duration = std::chrono::seconds(3);
  options.width = 1280;
  options.height = 720;
  const auto clip = ClipEncoder::cached(directory, options);

  // One warm-up of each, then rotate so no side always runs first.
  throughPlayer(clip, true);
  throughBareMpv(clip);
  std::vector<double> withControls, bare, withoutControls;
  const std::function<void()> sides[] = {[&] { withControls.push_back(throughPlayer(clip, true)); },
                                         [&] { bare.push_back(throughBareMpv(clip)); },
                                         [&] { withoutControls.push_back(throughPlayer(clip, false)); }};
  for (int i = 0; i < runs; ++i) {
    for (int j = 0; j < 3; ++j) sides[(i + j) % 3]();
    CoreReaper::waitIdle();
  }
  std::filesystem::remove_all(directory);
  g_free(directory);
  for (const auto* values : {&withControls, &bare, &withoutControls}) {
    if (std::find(values->begin(), values->end(), -1.0) != values->end()) {
      std::fprintf(stderr, "a run never drew its first frame\n");
      return 1;
    }
  }

  const Summary limit = summarize(bare);
  std::printf("open -> first video frame rendered, 1280x720 clip in a %dx%d GL area, %d runs (ms)\n", kWidth, kHeight,
              runs);
  auto row = [&](const char* name, const std::vector<double>& values) {
    const Summary s = summarize(values);
    std::printf("  %-38s median %6.1f  min %6.1f  max %6.1f  (x%.2f)\n", name, s.median, s.min, s.max,
                s.median / limit.median);
  };
  row("bare libmpv + GLArea", bare);
  row("MpvPlayer + VideoSurface", withControls);
  row("MpvPlayer + VideoSurface, no controls", withoutControls);
  return 0;
}
