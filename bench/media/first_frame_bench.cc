// Time from opening a local clip to its first frame on screen, through
// MpvPlayer + VideoSurface and through bare libmpv in a Gtk::GLArea, in the
// same run and under the same conditions (same clip, window size, engine
// options, GL path; the core already started; the area realized before the
// open). Run under a display: xvfb-run -a bench_media_first_frame [runs].

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "bench/media/bare_mpv.h"
#include "bench/media/bench_runs.h"
#include "bench/scratch_directory.h"
#include "platform/media/core_reaper.h"
#include "platform/media/mpv_player.h"
#include "platform/media/testing/clip_encoder.h"
#include "platform/media/video_surface.h"

namespace {

using quorlen::bench::BareMpv;
using quorlen::bench::Clock;
using quorlen::bench::ms;
using quorlen::bench::printRow;
using quorlen::bench::pumpUntil;
using quorlen::bench::summarize;
using quorlen::bench::Summary;
using quorlen::media::ClipEncoder;
using quorlen::media::CoreReaper;
using quorlen::media::MpvPlayer;
using quorlen::media::PlayerSettings;
using quorlen::media::VideoSurface;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  std::setlocale(LC_NUMERIC, "C");

  const quorlen::bench::ScratchDirectory scratch;
  const std::string& directory = scratch.path();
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
  for (const auto* values : {&withControls, &bare, &withoutControls}) {
    if (std::find(values->begin(), values->end(), -1.0) != values->end()) {
      std::fprintf(stderr, "a run never drew its first frame\n");
      return 1;
    }
  }

  std::printf("open -> first video frame rendered, 1280x720 clip in a %dx%d GL area, %d runs (ms)\n", kWidth, kHeight,
              runs);
  printRow("bare libmpv + GLArea", bare, bare);
  printRow("MpvPlayer + VideoSurface", withControls, bare);
  printRow("MpvPlayer + VideoSurface, no controls", withoutControls, bare);
  return 0;
}
