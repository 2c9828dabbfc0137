// Swiping through the feed with real players: 120 videos from the test
// backend, the later pages loaded through the "load more" page, each swipe
// waiting for the new page's first video frame. Prints resident memory and
// live player cores after every swipe, then the same against bare libmpv
// (a child process swiping the same clips with the same window of three
// players in GLAreas). Run under a display:
// xvfb-run -a bench_feed_swipe [swipes] [--no-baseline]
// (--no-baseline: the program alone, for a heap profiler).

#include <gtkmm.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/feed/load_more_page.h"
#include "app/feed/video_feed_screen.h"
#include "app/feed/video_player_item.h"
#include "app/feed/video_preload_service.h"
#include "app/shell/locator_options.h"
#include "app/shell/setup_locator.h"
#include "bench/feed/bare_feed.h"
#include "bench/media/bench_runs.h"
#include "bench/scratch_directory.h"
#include "platform/media/core_admission.h"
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

// Clips are numbered 0 to 119, so 119 swipes reach the last one.
constexpr int kClips = 120;

// The second field of statm counts resident pages: 25 600 pages of 4096 bytes give 100 MB. If the
// file cannot be read the result is 0.
double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string clipUrl(const std::string& base, long index) {
  return base + "/media/swipe-" + std::to_string(index) + ".mp4";
}

// What one way of swiping used; both ways print it the same.
struct Figures {
  // The child sends this struct through a pipe as raw bytes, so it must stay trivially copyable; a
  // string or vector member would carry pointers that mean nothing to the parent. The tenth-swipe
  // figure stays 0 when there are fewer than ten swipes.
  double afterTenth = 0;
  double last = 0;
  double peak = 0;
  double medianFirstFrame = 0;
  int mostCores = 0;
};

// Sorts a copy and takes the upper middle value: index 25 of 50. An empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The bare baseline, in a child so that neither counts the other's memory;
// its figures come back through `out`. Same malloc settings, same clips from
// a test backend of its own.
int bareSwipes(const char* directory, int swipes, int out) {
  // gtk_init_check wants a modifiable argument list and the child is not given the real one, so a
  // list with just a name is made up.
  int argc = 1;
  char name[] = "bench_feed_swipe";
  char* args[] = {name, nullptr};
  char** argv = args;
  if (!gtk_init_check(&argc, &argv)) return 1;
  Gtk::Main::init_gtkmm_internals();
  // GTK's start-up takes the locale from the environment, while libmpv needs the decimal point of
  // the C locale, so this has to come after it.
  std::setlocale(LC_NUMERIC, "C");
  quorlen::test::TestBackend backend;
  quorlen::test::installMediaSampleData(backend, directory);
  std::vector<std::string> urls;
  for (long i = 0; i < kClips; ++i) urls.push_back(clipUrl(backend.baseUrl(), i));
  Figures figures;
  std::vector<double> firstFrames;
  {
    // The inner block destroys the feed and its players before the result is sent; the backend
    // outlives them, so clips can be served until the last player closes.
    quorlen::bench::BareFeed feed(urls);
    // The opening clip is waited for but not timed, since no swipe led to it.
    if (!feed.waitForFirstFrame()) return 1;
    for (int s = 1; s <= swipes; ++s) {
      const auto start = Clock::now();
      // next() gives false past the last clip, so a run of more than 119 swipes ends here as a
      // failure.
      if (!feed.next() || !feed.waitForFirstFrame()) return 1;
      firstFrames.push_back(ms(Clock::now() - start));
      const double rss = residentMb();
      figures.peak = std::max(figures.peak, rss);
      figures.mostCores = std::max(figures.mostCores, feed.liveCores());
      if (s == 10) figures.afterTenth = rss;
      figures.last = rss;
    }
  }
  figures.medianFirstFrame = median(firstFrames);
  // The struct is far smaller than a pipe's buffer, so the write does not wait for the parent. A
  // short write becomes a failing exit code.
  return write(out, &figures, sizeof figures) == ssize_t(sizeof figures) ? 0 : 1;
}

// Pages count from 1: page 3 with a limit of 10 holds clips 20 to 29. Page 13 would start at 120,
// so it is empty and ends the feed.
nlohmann::ordered_json clips(const std::string& base, long page, long limit) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (long i = (page - 1) * limit; i < page * limit && i < kClips; ++i) {
    const std::string id = "swipe-" + std::to_string(i);
    list.push_back({{"public_id", id}, {"url", clipUrl(base, i)}, {"titulo", "Clip " + id}});
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does.
  quorlen::media::boundMallocArenas();
  // Text that is not a number reads as 0 and is raised to 1; without an argument there are 50
  // swipes.
  const int swipes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  // The test backend encodes its clips once into this folder; a child does
  // it, so that the encoder's memory is not counted as the program's.
  // The locator holds the preferences store, which saves into the folder.
  const quorlen::bench::ScratchDirectory scratch([] { quorlen::app::sl().reset(); });
  const std::string& directory = scratch.path();
  // Both forks come before GTK starts here, so no child inherits a display connection that the
  // parent is using too.
  if (const pid_t encoder = fork(); encoder == 0) {
    quorlen::test::TestBackend backend;
    quorlen::test::installMediaSampleData(backend, directory);
    // _exit skips the destructors and exit handlers inherited from the parent. The scratch
    // folder's owner is among them, and the parent still needs it.
    _exit(0);
  } else if (encoder < 0 || waitpid(encoder, nullptr, 0) != encoder) {
    std::fprintf(stderr, "could not encode the clips\n");
    return 1;
  }
  Figures bare;
  // The flag is looked for only as the second argument, so the swipe count has to come first.
  const bool baseline = !(argc > 2 && std::string(argv[2]) == "--no-baseline");
  if (baseline) {
    int channel[2];
    if (pipe(channel) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      _exit(bareSwipes(directory.c_str(), swipes, channel[1]));
    }
    // The parent must drop its own write end. Otherwise a child that died without writing would
    // leave the read below waiting for ever, because the pipe would never reach its end.
    close(channel[1]);
    // A failed fork, an early end of the pipe and a short read all count as no result. Reading
    // blocks until the child has finished its swipes, so the two never run side by side.
    const bool read = child > 0 && ::read(channel[0], &bare, sizeof bare) == ssize_t(sizeof bare);
    close(channel[0]);
    // This is the raw wait status, which is zero only for a normal exit with code 0, so death by a
    // signal fails the check too.
    int childStatus = 1;
    if (child > 0) waitpid(child, &childStatus, 0);
    if (!read || childStatus != 0) {
      std::fprintf(stderr, "the bare libmpv baseline failed\n");
      return 1;
    }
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
    // Serves the list from clips(), by default page 1 with ten videos. The base address is
    // captured by value, so the handler does not depend on the local string.
    backend.onHandler("GET", "/videos", [base](const quorlen::test::RecordedRequest& r) {
      return quorlen::test::Reply::json(200, clips(base, std::atol(r.queryValue("page").value_or("1").c_str()),
                                                   std::atol(r.queryValue("limit").value_or("10").c_str())));
    });
    quorlen::app::DotEnv::instance().reset({{"API_BASE_URL", base}});
    quorlen::app::LocatorOptions options;
    // Secrets stay in memory and preferences go to the scratch folder, so a run leaves the user's
    // own settings alone.
    options.secureStore = std::make_shared<quorlen::storage::MemorySecureStore>();
    options.preferencesFile = std::string(directory) + "/preferences.json";
    quorlen::media::PlayerSettings settings;
    // The null output plays without a sound device.
    settings.audioOutput = "null";
    options.playerFactory = std::make_shared<quorlen::media::MpvPlayerFactory>(settings);
    quorlen::app::setupLocator(std::move(options));

    Gtk::Window window;
    window.set_default_size(640, 360);
    quorlen::ui::AppShell shell;
    window.add(shell);
    // An empty page at the bottom gives the navigator something to return to when the feed is
    // popped at the end.
    shell.navigator().push(std::make_unique<Gtk::Box>());
    window.show_all();
    std::printf("before the feed: %.1f MB resident\n", residentMb());

    auto screen = std::make_unique<quorlen::app::VideoFeedScreen>(quorlen::app::AppConfig::defaultConfig());
    // The reference is taken before ownership moves to the navigator, and may be used only until
    // the feed is popped.
    quorlen::app::VideoFeedScreen& feed = *screen;
    shell.navigator().push(std::move(screen));
    // Waits up to 30 seconds for a frame drawn after the call. A missing item or surface fails at
    // once, and a player error ends the wait early; on failure the player's state and the requests
    // for its clip go to stderr.
    auto firstFrameOf = [&](int index) {
      quorlen::app::VideoPlayerItem* item = feed.itemAt(index);
      if (!item || !item->surface()) return false;
      bool drawn = false;
      sigc::connection c = item->surface()->signalFrameRendered().connect([&] { drawn = true; });
      const bool ok = pumpUntil([&] { return drawn || item->hasError(); }, std::chrono::seconds(30));
      // The slot refers to a local of this lambda, so a frame drawn later must not reach it.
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
          // The dot ends the id, so that "swipe-1." does not also match the path of swipe-10.mp4.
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
    Figures program;
    std::vector<double> firstFrames;
    // Cores alive at any moment, sampled on the loop: the three kept pages
    // and at most one shutting down.
    quorlen::media::CoreAdmission::resetPeak();
    for (int s = 1; s <= swipes && status == 0; ++s) {
      const auto start = Clock::now();
      feed.pager().nextPage();
      // An index equal to the number of videos is the "load more" page behind the last one. With
      // ten videos loaded that is index 10; once the list has grown, the same index holds the
      // eleventh video, and the wait below is for its frame.
      if (auto* more = feed.loadMorePage(); more && feed.currentIndex() == int(feed.videos().size())) {
        const size_t before = feed.videos().size();
        more->button().clicked();
        // Growth of the list is the sign that the next page arrived. If it never grows, the status
        // ends the loop after this pass.
        if (!pumpUntil([&] { return feed.videos().size() > before; })) status = 1;
      }
      if (status == 0 && !firstFrameOf(feed.currentIndex())) status = 1;
      // Includes the loading of a further page when the swipe needed one, but not the wait for
      // closing cores below.
      firstFrames.push_back(ms(Clock::now() - start));
      // The growth is read between two moments alike: a core still closing
      // holds tens of megabytes that it gives back a moment later.
      if (s == 10 || s == swipes) {
        pumpUntil([] { return quorlen::media::CoreAdmission::closingCount() == 0; }, std::chrono::seconds(10));
      }
      const double rss = residentMb();
      program.peak = std::max(program.peak, rss);
      if (s == 10) program.afterTenth = rss;
      program.last = rss;
      std::printf("%5d  %4d  %16.1f  %13.1f  %10d  %14zu\n", s, feed.currentIndex(), ms(Clock::now() - start), rss,
                  quorlen::media::MpvCore::liveCount(),
                  quorlen::app::sl().get<quorlen::services::VideoPreloadService>()->cachedVideoIds().size());
    }
    // This peak covers every moment since the reset before the loop, so it also catches cores that
    // lived only between two swipes.
    program.mostCores = quorlen::media::CoreAdmission::peakLiveCount();
    program.medianFirstFrame = median(firstFrames);
    std::printf("peak resident: %.1f MB\n", program.peak);
    std::printf("most live cores at any moment: %d (aim: at most 4)\n", program.mostCores);
    // With ten swipes or fewer there is no later reading to compare with the tenth.
    if (swipes > 10) {
      std::printf("growth after swipe 10: %+.1f MB (aim: at most 5 MB)\n", program.last - program.afterTenth);
    }
    if (baseline) {
      std::printf("against bare libmpv (the same clips, three players in GLAreas, a child process):\n");
      std::printf("  %-34s feed %7.1f MB  bare %7.1f MB  (x%.2f)\n", "resident after the last swipe", program.last,
                  bare.last, program.last / bare.last);
      std::printf("  %-34s feed %7.1f MB  bare %7.1f MB  (x%.2f)\n", "peak resident", program.peak, bare.peak,
                  program.peak / bare.peak);
      if (swipes > 10) {
        std::printf("  %-34s feed %+7.1f MB  bare %+7.1f MB\n", "growth after swipe 10",
                    program.last - program.afterTenth, bare.last - bare.afterTenth);
      }
      std::printf("  %-34s feed %7.1f ms  bare %7.1f ms  (x%.2f)\n", "swipe -> first frame, median",
                  program.medianFirstFrame, bare.medianFirstFrame, program.medianFirstFrame / bare.medianFirstFrame);
    }
    // Popping drops the feed page, which the navigator owns; the reference to it is dead from here
    // on.
    shell.navigator().pop();
    // The condition is never true, so this simply runs the loop for one second and lets work
    // queued by the closing page finish.
    pumpUntil([] { return false; }, std::chrono::seconds(1));
    // Cores are closed by the reaper, so the count below is read only after it has nothing left to
    // do.
    quorlen::media::CoreReaper::waitIdle();
    std::printf("after closing: %d live cores, %.1f MB resident\n", quorlen::media::MpvCore::liveCount(), residentMb());
    if (status != 0) std::fprintf(stderr, "a swipe never showed its first frame\n");
    window.remove();
    // The services go while the backend is still up; it is destroyed at the end of this block.
    quorlen::app::sl().reset();
    quorlen::app::DotEnv::instance().reset({});
  }
  return status;
}
