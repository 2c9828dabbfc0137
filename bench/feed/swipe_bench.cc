// Swiping through the feed with real players: 120 videos from the test
// backend, the later pages loaded through the "load more" page, each swipe
// waiting for the new page's first video frame. Prints resident memory and
// live player cores after every swipe. Run under a display:
// xvfb-run -a bench_feed_swipe [swipes].

#include <gtkmm.h>

#include <sys/wait.h>
#include <unistd.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/feed/load_more_page.h"
#include "app/feed/video_feed_screen.h"
#include "app/feed/video_player_item.h"
#include "app/feed/video_preload_service.h"
#include "app/shell/locator_options.h"
#include "app/shell/setup_locator.h"
#include "bench/media/bench_runs.h"
#include "platform/media/core_reaper.h"
#include "platform/media/malloc_arenas.h"
#include "platform/media/mpv_core.h"
#include "platform/media/mpv_player_factory.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/shell/app_shell.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_media.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::bench::Clock;
using quorlen::bench::ms;
using quorlen::bench::pumpUntil;

constexpr int kClips = 120;

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

nlohmann::ordered_json clips(const std::string& base, long page, long limit) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (long i = (page - 1) * limit; i < page * limit && i < kClips; ++i) {
    const std::string id = "swipe-" + std::to_string(i);
    list.push_back({{"public_id", id}, {"url", base + "/media/" + id + ".mp4"}, {"titulo", "Clip " + id}});
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does.
  quorlen::media::boundMallocArenas();
  const int swipes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  // The test backend encodes its clips once into this folder; a child does
  // it, so that the encoder's memory is not counted as the program's.
  gchar* directory = g_dir_make_tmp("quorlen-bench-XXXXXX", nullptr);
  if (const pid_t encoder = fork(); encoder == 0) {
    quorlen::test::TestBackend backend;
    quorlen::test::installMediaSampleData(backend, directory);
    _exit(0);
  } else if (encoder < 0 || waitpid(encoder, nullptr, 0) != encoder) {
    std::fprintf(stderr, "could not encode the clips\n");
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run -a)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  std::setlocale(LC_NUMERIC, "C");

  int status = 0;
  {
    quorlen::test::TestBackend backend;
    quorlen::test::installSampleData(backend);
    quorlen::test::installMediaSampleData(backend, directory);
    const std::string base = backend.baseUrl();
    backend.onHandler("GET", "/videos", [base](const quorlen::test::RecordedRequest& r) {
      return quorlen::test::Reply::json(200, clips(base, std::atol(r.queryValue("page").value_or("1").c_str()),
                                                   std::atol(r.queryValue("limit").value_or("10").c_str())));
    });
    quorlen::app::DotEnv::instance().reset({{"API_BASE_URL", base}});
    quorlen::app::LocatorOptions options;
    options.secureStore = std::make_shared<quorlen::storage::MemorySecureStore>();
    options.preferencesFile = std::string(directory) + "/preferences.json";
    quorlen::media::PlayerSettings settings;
    settings.audioOutput = "null";
    options.playerFactory = std::make_shared<quorlen::media::MpvPlayerFactory>(settings);
    quorlen::app::setupLocator(std::move(options));

    Gtk::Window window;
    window.set_default_size(640, 360);
    quorlen::ui::AppShell shell;
    window.add(shell);
    shell.navigator().push(std::make_unique<Gtk::Box>());
    window.show_all();
    std::printf("before the feed: %.1f MB resident\n", residentMb());

    auto screen = std::make_unique<quorlen::app::VideoFeedScreen>(quorlen::app::AppConfig::defaultConfig());
    quorlen::app::VideoFeedScreen& feed = *screen;
    shell.navigator().push(std::move(screen));
    auto firstFrameOf = [&](int index) {
      quorlen::app::VideoPlayerItem* item = feed.itemAt(index);
      if (!item || !item->surface()) return false;
      bool drawn = false;
      sigc::connection c = item->surface()->signalFrameRendered().connect([&] { drawn = true; });
      const bool ok = pumpUntil([&] { return drawn || item->hasError(); }, std::chrono::seconds(30));
      c.disconnect();
      if (!(ok && drawn)) {
        auto player = item->player();
        std::fprintf(
            stderr,
            "page %d: initialized %d, error %d, active %d, playing %d, buffering %d, position %lld ms of %lld ms, "
            "surface mapped %d\n",
            index, item->isInitialized(), item->hasError(), item->isActive(), player && player->playing(),
            player && player->buffering(), player ? (long long)player->position().count() : -1LL,
            player ? (long long)player->duration().count() : -1LL, item->surface()->get_mapped());
        for (const auto& r : backend.requests()) {
          if (r.path.find(item->video().id() + ".") != std::string::npos) {
            std::fprintf(stderr, "  %s %s range %s\n", r.method.c_str(), r.path.c_str(),
                         r.header("Range").value_or("-").c_str());
          }
        }
      }
      return ok && drawn;
    };
    if (!pumpUntil([&] { return !feed.videos().empty(); }) || !firstFrameOf(0)) {
      std::fprintf(stderr, "the feed never showed its first video\n");
      return 1;
    }
    std::printf("swipe  page  first frame (ms)  resident (MB)  live cores  cached players\n");
    double peak = 0;
    double afterTenth = 0;
    // Cores alive at any moment, sampled on the loop: the three kept pages
    // and at most one shutting down.
    int mostCores = 0;
    sigc::connection sampling = Glib::signal_timeout().connect(
        [&] {
          mostCores = std::max(mostCores, quorlen::media::MpvCore::liveCount());
          return true;
        },
        2);
    for (int s = 1; s <= swipes && status == 0; ++s) {
      const auto start = Clock::now();
      feed.pager().nextPage();
      if (auto* more = feed.loadMorePage(); more && feed.currentIndex() == int(feed.videos().size())) {
        const size_t before = feed.videos().size();
        more->button().clicked();
        if (!pumpUntil([&] { return feed.videos().size() > before; })) status = 1;
      }
      if (status == 0 && !firstFrameOf(feed.currentIndex())) status = 1;
      const double rss = residentMb();
      peak = std::max(peak, rss);
      if (s == 10) afterTenth = rss;
      std::printf("%5d  %4d  %16.1f  %13.1f  %10d  %14zu\n", s, feed.currentIndex(), ms(Clock::now() - start), rss,
                  quorlen::media::MpvCore::liveCount(),
                  quorlen::app::sl().get<quorlen::services::VideoPreloadService>()->cachedVideoIds().size());
    }
    sampling.disconnect();
    std::printf("peak resident: %.1f MB\n", peak);
    std::printf("most live cores at any moment: %d (aim: at most 4)\n", mostCores);
    if (swipes > 10) std::printf("growth after swipe 10: %+.1f MB (aim: at most 5 MB)\n", residentMb() - afterTenth);
    shell.navigator().pop();
    pumpUntil([] { return false; }, std::chrono::seconds(1));
    quorlen::media::CoreReaper::waitIdle();
    std::printf("after closing: %d live cores, %.1f MB resident\n", quorlen::media::MpvCore::liveCount(), residentMb());
    if (status != 0) std::fprintf(stderr, "a swipe never showed its first frame\n");
    window.remove();
    quorlen::app::sl().reset();
    quorlen::app::DotEnv::instance().reset({});
  }
  std::filesystem::remove_all(directory);
  g_free(directory);
  return status;
}
