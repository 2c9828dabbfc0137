// A feed page of the program against bare libmpv, in the same run: from a
// player page shown active until its first video frame is rendered, with a
// cold player and with the preload service's player already holding the
// clip, against bare libmpv in a GLArea opening the same clip from the test
// backend on 127.0.0.1. Then the longest main-loop dispatch while pages are
// activated and deactivated, and while they are destroyed; and while a page
// plays with subtitles and a dub on, and with proof of attention on, against
// the same page plain. Run under a display: xvfb-run -a bench_media_item
// [runs].

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/feed/alternative_audio.h"
#include "app/feed/player_subtitles.h"
#include "app/feed/poa_provider.h"
#include "app/feed/poa_service.h"
#include "app/feed/video_player_item.h"
#include "app/feed/video_preload_service.h"
#include "app/shell/locator_options.h"
#include "app/shell/setup_locator.h"
#include "bench/media/bare_mpv.h"
#include "bench/media/bench_runs.h"
#include "bench/media/dispatch_watch.h"
#include "bench/scratch_directory.h"
#include "platform/media/core_reaper.h"
#include "platform/media/malloc_arenas.h"
#include "platform/media/mpv_player_factory.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_media.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::app::VideoModel;
using quorlen::app::VideoPlayerItem;
using quorlen::bench::BareMpv;
using quorlen::bench::Clock;
using quorlen::bench::DispatchWatch;
using quorlen::bench::ms;
using quorlen::bench::printRow;
using quorlen::bench::pumpUntil;
using quorlen::bench::summarize;
using quorlen::bench::Summary;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

void pumpPending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

VideoModel clip(const std::string& base, int index) {
  const std::string id = "bench-" + std::to_string(index);
  return VideoModel::fromJson(
      {{"public_id", id}, {"url", base + "/media/" + id + ".mp4"}, {"titulo", "Clip " + std::to_string(index)}});
}

VideoPlayerItem::Params pageOf(const VideoModel& video, bool active) {
  VideoPlayerItem::Params params;
  params.video = video;
  params.isActive = active;
  return params;
}

// The longest frame of the window's frame clock, from before-paint to
// after-paint: update, layout and paint of one frame, in one dispatch.
class FrameWatch {
 public:
  explicit FrameWatch(Gtk::Window& window) {
    clock_ = gdk_window_get_frame_clock(window.get_window()->gobj());
    before_ = g_signal_connect(clock_, "before-paint", G_CALLBACK(&FrameWatch::onBefore), this);
    after_ = g_signal_connect_after(clock_, "after-paint", G_CALLBACK(&FrameWatch::onAfter), this);
  }
  ~FrameWatch() {
    g_signal_handler_disconnect(clock_, before_);
    g_signal_handler_disconnect(clock_, after_);
  }
  double longestMs() const { return ms(longest_); }

 private:
  static void onBefore(GdkFrameClock*, gpointer data) { static_cast<FrameWatch*>(data)->start_ = Clock::now(); }
  static void onAfter(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    self->longest_ = std::max(self->longest_, Clock::now() - self->start_);
  }
  GdkFrameClock* clock_;
  gulong before_ = 0;
  gulong after_ = 0;
  Clock::time_point start_;
  Clock::duration longest_{};
};

// One run: time to the first frame, and the longest dispatch meanwhile.
struct Run {
  double firstFrame;
  double longestDispatch;
};

// Time from adding an active page to a shown window until its first
// rendered frame: the page's surface is realized, its player opened and its
// first frame drawn within the measure.
Run throughPage(const VideoModel& video, bool preloaded) {
  auto preload = quorlen::app::sl().get<quorlen::services::VideoPreloadService>();
  if (preloaded) {
    preload->updateFeed(std::make_shared<quorlen::services::VideoPreloadService::Feed>(
                            quorlen::services::VideoPreloadService::Feed{video}),
                        0);
    auto player = preload->getPlayer(video.id());
    if (!pumpUntil([&] { return !player->playlist().empty() && player->duration().count() > 0; })) return {-1, 0};
  }
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  Gtk::Box box;
  window.add(box);
  window.show_all();
  pumpUntil([&] { return box.get_mapped(); });
  pumpPending();
  std::optional<Clock::time_point> drawn;
  DispatchWatch watch;
  watch.start();
  const auto start = Clock::now();
  auto page = std::make_unique<VideoPlayerItem>(pageOf(video, true));
  page->surface()->signalFrameRendered().connect([&] {
    if (!drawn) drawn = Clock::now();
  });
  box.pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  page->show_all();
  const bool ok = pumpUntil([&] { return drawn.has_value(); });
  watch.stop();
  box.remove(*page);
  page.reset();
  preload->disposeAll();
  pumpPending();
  return {ok ? ms(*drawn - start) : -1, watch.longestMs()};
}

// The same for bare libmpv: its area is added, realized (render context
// made) and the clip opened within the measure.
Run throughBareMpv(const std::string& url) {
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  Gtk::Box box;
  window.add(box);
  window.show_all();
  pumpUntil([&] { return box.get_mapped(); });
  pumpPending();
  DispatchWatch watch;
  watch.start();
  const auto start = Clock::now();
  auto bare = std::make_unique<BareMpv>();
  box.pack_start(bare->area(), Gtk::PACK_EXPAND_WIDGET);
  bare->area().show();
  bare->open(url);
  const bool ok = pumpUntil([&] { return bare->drawn().has_value(); });
  watch.stop();
  const Run result{ok ? ms(*bare->drawn() - start) : -1, watch.longestMs()};
  box.remove(bare->area());
  bare.reset();
  pumpPending();
  return result;
}

struct Dispatch {
  double paging;
  double destroying;
  double pagingFrame;
  double destroyingFrame;
};

// One page playing for a few seconds, plain or with English subtitles and
// the English dub on (cue lookup, drift check of the second player at every
// position): the longest dispatch meanwhile.
struct Playing {
  double longestDispatch;
  int positions;
};

enum class Extras { None, Tracks, MinuteClip, Attention };

Playing whilePlaying(const std::string& base, int index, Extras extras) {
  const bool minute = extras == Extras::MinuteClip || extras == Extras::Attention;
  const std::string id = (minute ? "bench-attention-" : "bench-tracks-") + std::to_string(index);
  const std::string media = base + "/media/" + id;
  nlohmann::json fields = {{"public_id", id}, {"url", media + (minute ? ".60s.mp4" : ".mp4")}, {"titulo", "Tracks"}};
  if (extras == Extras::Tracks) {
    fields["translations"] = {{{"lang", "en"}, {"subtitlesUrl", media + ".en.vtt"}, {"audioUrl", media + ".en.mp3"}}};
  }
  // One checkpoint at half of the minute: none opens within the measure, so
  // what is timed is the anti-skip and checkpoint check at every position.
  if (extras == Extras::Attention) fields["requiresPoa"] = true;
  const VideoModel video = VideoModel::fromJson(fields);
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  quorlen::ui::StateScope scope;
  std::shared_ptr<quorlen::app::PoaProvider> attention;
  if (extras == Extras::Attention) {
    attention = std::make_shared<quorlen::app::PoaProvider>(*quorlen::app::sl().get<quorlen::services::PoaService>());
    scope.registerFactory<quorlen::app::PoaProvider>([attention] { return attention; });
    scope.attach(window);
  }
  Gtk::Box box;
  window.add(box);
  auto page = std::make_unique<VideoPlayerItem>(pageOf(video, true));
  box.pack_start(*page, Gtk::PACK_EXPAND_WIDGET);
  window.show_all();
  Playing result{-1, 0};
  if (!pumpUntil([&] { return page->isInitialized() && page->player()->playing(); })) return result;
  if (extras == Extras::Tracks) {
    page->subtitles().choose(page->video(), "en");
    page->alternativeAudio()->choose(page->video(), "en");
    if (!pumpUntil([&] { return page->subtitles().mode() && page->alternativeAudio()->mode(); })) return result;
  }
  if (attention && !pumpUntil([&] { return attention->isEnabled() && !attention->checkpoints().empty(); })) {
    return result;
  }
  sigc::connection counting = page->player()->signalPosition().connect([&](auto) { ++result.positions; });
  DispatchWatch watch;
  watch.start();
  const auto until = Clock::now() + std::chrono::seconds(5);
  pumpUntil([&] { return Clock::now() >= until; });
  watch.stop();
  counting.disconnect();
  result.longestDispatch = watch.longestMs();
  box.remove(*page);
  page.reset();
  quorlen::app::sl().get<quorlen::services::VideoPreloadService>()->disposeAll();
  pumpPending();
  return result;
}

// Three pages as a feed keeps them: each activated in turn until it draws,
// then deactivated; then all destroyed.
Dispatch longestDispatchWhilePaging(const std::string& base) {
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  window.add(box);
  std::vector<std::unique_ptr<VideoPlayerItem>> pages;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(std::make_unique<VideoPlayerItem>(pageOf(clip(base, 10 + i), false)));
    box.pack_start(*pages.back(), Gtk::PACK_EXPAND_WIDGET);
  }
  window.show_all();
  pumpUntil([&] { return std::all_of(pages.begin(), pages.end(), [](auto& p) { return p->isInitialized(); }); });
  pumpPending();
  Dispatch result{};
  DispatchWatch watch;
  std::optional<FrameWatch> frames(window);
  watch.start();
  for (auto& page : pages) {
    int frames = 0;
    sigc::connection counting = page->surface()->signalFrameRendered().connect([&] { ++frames; });
    page->update(page->video(), true);
    pumpUntil([&] { return frames > 0 && page->player()->playing(); });
    counting.disconnect();
    page->update(page->video(), false);
    pumpPending();
  }
  watch.stop();
  result.paging = watch.longestMs();
  result.pagingFrame = frames->longestMs();
  frames.emplace(window);
  DispatchWatch teardown;
  teardown.start();
  for (auto& page : pages) {
    box.remove(*page);
    page.reset();
    pumpPending();
  }
  teardown.stop();
  result.destroying = teardown.longestMs();
  result.destroyingFrame = frames->longestMs();
  quorlen::app::sl().get<quorlen::services::VideoPreloadService>()->disposeAll();
  pumpPending();
  return result;
}

// The same with three bare libmpv areas: each played until it draws a new
// frame, then paused; then all removed and destroyed.
Dispatch bareDispatchWhilePaging(const std::string& base) {
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  window.add(box);
  std::vector<std::unique_ptr<BareMpv>> areas;
  for (int i = 0; i < 3; ++i) {
    areas.push_back(std::make_unique<BareMpv>());
    box.pack_start(areas.back()->area(), Gtk::PACK_EXPAND_WIDGET);
  }
  window.show_all();
  for (int i = 0; i < 3; ++i) areas[i]->open(clip(base, 10 + i).url());
  pumpUntil([&] { return std::all_of(areas.begin(), areas.end(), [](auto& a) { return a->drawn().has_value(); }); });
  pumpPending();
  Dispatch result{};
  DispatchWatch watch;
  std::optional<FrameWatch> frames(window);
  watch.start();
  for (auto& area : areas) {
    const int before = area->frames();
    area->setPaused(false);
    pumpUntil([&] { return area->frames() > before; });
    area->setPaused(true);
    pumpPending();
  }
  watch.stop();
  result.paging = watch.longestMs();
  result.pagingFrame = frames->longestMs();
  frames.emplace(window);
  DispatchWatch teardown;
  teardown.start();
  for (auto& area : areas) {
    box.remove(area->area());
    area.reset();
    pumpPending();
  }
  teardown.stop();
  result.destroying = teardown.longestMs();
  result.destroyingFrame = frames->longestMs();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does.
  quorlen::media::boundMallocArenas();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  std::setlocale(LC_NUMERIC, "C");

  // The locator holds the preferences store, which saves into the folder.
  const quorlen::bench::ScratchDirectory scratch([] { quorlen::app::sl().reset(); });
  const std::string& directory = scratch.path();
  int status = 0;
  {
    quorlen::test::TestBackend backend;
    quorlen::test::installSampleData(backend);
    quorlen::test::installMediaSampleData(backend, directory);
    const std::string base = backend.baseUrl();
    quorlen::app::DotEnv::instance().reset({{"API_BASE_URL", base}});
    quorlen::app::LocatorOptions options;
    options.secureStore = std::make_shared<quorlen::storage::MemorySecureStore>();
    options.preferencesFile = std::string(directory) + "/preferences.json";
    quorlen::media::PlayerSettings settings;
    settings.audioOutput = "null";
    options.playerFactory = std::make_shared<quorlen::media::MpvPlayerFactory>(settings);
    quorlen::app::setupLocator(std::move(options));

    // One warm-up of each, then rotate so no side always runs first.
    throughPage(clip(base, 0), false);
    throughBareMpv(clip(base, 0).url());
    std::vector<double> cold, preloaded, bare, coldDispatch, preloadedDispatch, bareDispatch;
    auto keep = [](const Run& run, std::vector<double>& times, std::vector<double>& dispatches) {
      times.push_back(run.firstFrame);
      dispatches.push_back(run.longestDispatch);
    };
    const std::function<void(int)> sides[] = {
        [&](int i) { keep(throughPage(clip(base, i), false), cold, coldDispatch); },
        [&](int i) { keep(throughPage(clip(base, i), true), preloaded, preloadedDispatch); },
        [&](int i) { keep(throughBareMpv(clip(base, i).url()), bare, bareDispatch); }};
    for (int i = 0; i < runs; ++i) {
      for (int j = 0; j < 3; ++j) sides[(i + j) % 3](i + 1);
      quorlen::media::CoreReaper::waitIdle();
    }
    // Longest dispatch and longest window frame, pages and bare areas alternating.
    std::vector<double> paging, destroying, pagingFrames, destroyingFrames;
    std::vector<double> barePaging, bareDestroying, barePagingFrames, bareDestroyingFrames;
    // A longest dispatch is the maximum of a few milliseconds' work: more
    // runs than the first frames, and each side goes first in turn, so that
    // neither always meets what the other left behind.
    const int pagingRuns = std::max(4, runs);
    auto pageThrough = [&] {
      const Dispatch d = longestDispatchWhilePaging(base);
      paging.push_back(d.paging);
      destroying.push_back(d.destroying);
      pagingFrames.push_back(d.pagingFrame);
      destroyingFrames.push_back(d.destroyingFrame);
    };
    auto bareThrough = [&] {
      const Dispatch b = bareDispatchWhilePaging(base);
      barePaging.push_back(b.paging);
      bareDestroying.push_back(b.destroying);
      barePagingFrames.push_back(b.pagingFrame);
      bareDestroyingFrames.push_back(b.destroyingFrame);
    };
    for (int i = 0; i < pagingRuns; ++i) {
      if (i % 2 == 0) {
        pageThrough();
        bareThrough();
      } else {
        bareThrough();
        pageThrough();
      }
    }

    std::vector<double> plainDispatch, tracksDispatch, minuteDispatch, attentionDispatch;
    int plainPositions = 0, tracksPositions = 0, minutePositions = 0, attentionPositions = 0;
    for (int i = 0; i < 3; ++i) {
      const bool tracksFirst = i % 2 == 0;
      for (Extras extras : {tracksFirst ? Extras::Tracks : Extras::None, tracksFirst ? Extras::None : Extras::Tracks,
                            tracksFirst ? Extras::Attention : Extras::MinuteClip,
                            tracksFirst ? Extras::MinuteClip : Extras::Attention}) {
        const Playing run = whilePlaying(base, i, extras);
        switch (extras) {
          case Extras::None:
            plainDispatch.push_back(run.longestDispatch);
            plainPositions += run.positions;
            break;
          case Extras::Tracks:
            tracksDispatch.push_back(run.longestDispatch);
            tracksPositions += run.positions;
            break;
          case Extras::MinuteClip:
            minuteDispatch.push_back(run.longestDispatch);
            minutePositions += run.positions;
            break;
          case Extras::Attention:
            attentionDispatch.push_back(run.longestDispatch);
            attentionPositions += run.positions;
            break;
        }
      }
      quorlen::media::CoreReaper::waitIdle();
    }

    for (const auto* values :
         {&cold, &preloaded, &bare, &plainDispatch, &tracksDispatch, &minuteDispatch, &attentionDispatch}) {
      if (std::find(values->begin(), values->end(), -1.0) != values->end()) {
        std::fprintf(stderr, "a run never drew its first frame or never played\n");
        status = 1;
      }
    }
    if (status == 0) {
      std::printf("page shown active -> first video frame rendered, clip from the test backend, %dx%d, %d runs (ms)\n",
                  kWidth, kHeight, runs);
      printRow("bare libmpv + GLArea", bare, bare);
      printRow("VideoPlayerItem, cold player", cold, bare);
      printRow("VideoPlayerItem, preloaded player", preloaded, bare);
      std::printf("longest main-loop dispatch on the way to that first frame (ms)\n");
      printRow("bare libmpv + GLArea", bareDispatch, bareDispatch);
      printRow("VideoPlayerItem, cold player", coldDispatch, bareDispatch);
      printRow("VideoPlayerItem, preloaded player", preloadedDispatch, bareDispatch);
      std::printf("three pages at %dx%d, each played until it draws, then paused; %d runs (ms)\n", kWidth, kHeight,
                  pagingRuns);
      std::printf(" longest main-loop dispatch while paging\n");
      printRow("bare libmpv + GLArea", barePaging, barePaging);
      printRow("VideoPlayerItem", paging, barePaging);
      std::printf(" of which the longest window frame (update, layout, paint)\n");
      printRow("bare libmpv + GLArea", barePagingFrames, barePagingFrames);
      printRow("VideoPlayerItem", pagingFrames, barePagingFrames);
      std::printf(" longest main-loop dispatch while the three are removed and destroyed\n");
      printRow("bare libmpv + GLArea", bareDestroying, bareDestroying);
      printRow("VideoPlayerItem", destroying, bareDestroying);
      std::printf(" of which the longest window frame\n");
      printRow("bare libmpv + GLArea", bareDestroyingFrames, bareDestroyingFrames);
      printRow("VideoPlayerItem", destroyingFrames, bareDestroyingFrames);
      std::printf("longest main-loop dispatch, a page playing 5 s, 3 runs each (ms)\n");
      printRow("plain", plainDispatch, plainDispatch);
      printRow("English subtitles and dub on", tracksDispatch, plainDispatch);
      std::printf("  position events: plain %d, with tracks %d\n", plainPositions, tracksPositions);
      std::printf("longest main-loop dispatch, a one-minute clip playing 5 s, 3 runs each (ms)\n");
      printRow("plain", minuteDispatch, minuteDispatch);
      printRow("proof of attention on (schedule built)", attentionDispatch, minuteDispatch);
      std::printf("  position events: plain %d, with attention %d\n", minutePositions, attentionPositions);
    }
    quorlen::app::sl().reset();
    quorlen::app::DotEnv::instance().reset({});
  }
  return status;
}
