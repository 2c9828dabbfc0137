// The video library's list step against its floor, in the same run: 5 000
// synthetic records (numbered titles, tags, audiences) decoded into shared
// records as the console holds them and ordered "title_asc" by the natural
// order, against a bare parse of the same body and a std::sort of its
// elements by plain title text. Also the peak RSS each adds.
//
// With a display (xvfb-run), also the library tab over those records as the
// console holds them (read from the test backend): from adding the tab to its
// first drawn frame, and the most rows ever realised while scrolling to the
// end against the rows the view plus the list's margin hold.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include "app/console/management_provider.h"
#include "app/console_content/process_library_videos.h"
#include "app/console_content/videos_tab.h"
#include "bench/console/console_bench_session.h"
#include "bench/console/wait_for_frame.h"
#include "bench/media/bench_runs.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/widgets/virtual_list.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::bench::Clock;

// `thumbnails`, when set, is the address the records' stills come from.
std::string libraryBenchBody(int count, const std::string& thumbnails = "") {
  std::mt19937 random(5000);
  nlohmann::json list = nlohmann::json::array();
  const char* subjects[] = {"NR-10 Parte ", "Aula ", "Módulo ", "Segurança ", "Vendas consultivas "};
  for (int i = 0; i < count; ++i) {
    nlohmann::json video;
    video["public_id"] = "video-" + std::to_string(i);
    video["titulo"] =
        std::string(subjects[random() % 5]) + std::to_string(random() % 400) + " - " + std::to_string(random() % 30);
    video["tags"] = {"tag" + std::to_string(random() % 50), "NR-" + std::to_string(random() % 40)};
    video["restrictedToUsers"] = nlohmann::json::array();
    for (int u = 0; u < static_cast<int>(random() % 6); ++u)
      video["restrictedToUsers"].push_back("user-" + std::to_string(u));
    video["targetedDepartments"] = {"Vendas"};
    video["url"] = "https://media.example/upload/v1/" + std::to_string(i) + ".mp4";
    video["isVisible"] = true;
    if (!thumbnails.empty()) video["thumbnailUrl"] = thumbnails + "/" + std::to_string(i) + ".jpg";
    list.push_back(std::move(video));
  }
  return list.dump();
}

long libraryPeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

long libraryCurrentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Peak RSS grows from here on.
void libraryResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::size_t libraryDecodeAndSort(const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body);
  std::vector<std::shared_ptr<nlohmann::json>> videos;
  videos.reserve(parsed.size());
  for (auto& entry : parsed) videos.push_back(std::make_shared<nlohmann::json>(std::move(entry)));
  return quorlen::app::processLibraryVideos(videos, "", "title_asc").size();
}

std::size_t libraryBare(const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body);
  std::vector<nlohmann::json>& entries = parsed.get_ref<nlohmann::json::array_t&>();
  std::sort(entries.begin(), entries.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return a["titulo"].get_ref<const std::string&>() < b["titulo"].get_ref<const std::string&>();
  });
  return entries.size();
}

// The peak RSS one step adds, measured in a child process of its own so
// that neither step inherits the other's freed memory.
template <typename Step>
double libraryGrowthMb(const Step& step) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Freed memory of the body's making goes back first, so the step's
    // allocations show in RSS.
    malloc_trim(0);
    libraryResetPeak();
    const long base = libraryCurrentKb();
    const std::size_t kept = step();
    const double growth = (libraryPeakKb() - base) / 1024.0 + (kept == 0 ? -1e9 : 0);
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double growth = -1;
  if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return growth;
}

// The library tab over 5 000 records read from the test backend. Returns the
// process status.
int libraryTabRuns(int runs) {
  using quorlen::test::Reply;
  Gtk::Main::init_gtkmm_internals();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  int status = 0;
  {
    quorlen::bench::ConsoleBenchSession session(quorlen::test::installConsoleSampleData);
    quorlen::test::TestBackend& backend = session.backend();
    const std::shared_ptr<quorlen::app::ManagementProvider>& provider = session.provider();
    if (!session.signIn("carla@acme.demo")) status = 1;
    // Stills answer at once with nothing to show: the rows keep their
    // placeholder, as they do while a still loads.
    backend.on("GET", "/bench-stills/:name", Reply::json(404, nlohmann::ordered_json::object()));
    const std::string body = libraryBenchBody(5000, backend.baseUrl() + "/bench-stills");
    backend.on("GET", "/videos", Reply::bytes(200, body, "application/json"));
    if (status == 0) {
      auto read = provider->fetchVideos();
      quorlen::bench::pumpUntil([&] { return read.done(); });
      if (provider->videos().size() != 5000) {
        std::fprintf(stderr, "the console state holds %zu videos\n", provider->videos().size());
        status = 1;
      }
    }

    std::vector<double> firstFrame;
    std::size_t mostRealised = 0;
    std::size_t viewRows = 0;
    std::size_t marginRows = 0;
    for (int run = 0; run < runs && status == 0; ++run) {
      Gtk::Window window;
      window.set_default_size(1100, 720);
      quorlen::ui::StateScope scope;
      scope.registerFactory<quorlen::app::ManagementProvider>([provider] { return provider; });
      scope.attach(window);
      window.show();
      quorlen::bench::waitForFrame(window);

      const auto start = Clock::now();
      auto* tab = Gtk::make_managed<quorlen::app::VideosTab>();
      window.add(*tab);
      tab->show();
      // The list realises its rows in an idle after the layout: the figure
      // runs to the first frame that shows them.
      while (quorlen::bench::waitForFrame(window) && !tab->list().rowAt(0)) {
      }
      firstFrame.push_back(quorlen::bench::ms(Clock::now() - start));

      if (run == 0) {
        Gtk::Widget* up = tab->list().get_parent();
        Gtk::ScrolledWindow* scroller = nullptr;
        while (up && !(scroller = dynamic_cast<Gtk::ScrolledWindow*>(up))) up = up->get_parent();
        Gtk::Widget* first = tab->list().rowAt(0);
        if (!scroller || !first) {
          std::fprintf(stderr, "the tab shows no scrolled rows\n");
          status = 1;
          break;
        }
        auto adjustment = scroller->get_vadjustment();
        const double page = adjustment->get_page_size();
        const int rowHeight = std::max(1, first->get_allocated_height());
        viewRows = static_cast<std::size_t>(page / rowHeight) + 1;
        marginRows = static_cast<std::size_t>(2 * quorlen::ui::VirtualList::kDefaultMargin / rowHeight) + 2;
        // Half a page at a time to the end, then a jump back to the top.
        for (double at = 0;; at += page / 2) {
          adjustment->set_value(std::min(at, adjustment->get_upper() - page));
          quorlen::bench::waitForFrame(window);
          mostRealised = std::max(mostRealised, tab->list().realisedRowCount());
          if (at >= adjustment->get_upper() - page) break;
        }
        adjustment->set_value(0);
        quorlen::bench::waitForFrame(window);
        mostRealised = std::max(mostRealised, tab->list().realisedRowCount());
        if (!tab->list().rowAt(0)) {
          std::fprintf(stderr, "the first row did not come back after scrolling\n");
          status = 1;
        }
      }
      window.remove();
    }
    if (status == 0) {
      std::printf("library tab, 5000 records, %d runs (ms):\n", runs);
      quorlen::bench::printRow("added to first drawn frame", firstFrame, firstFrame);
      std::printf("  scrolling to the end and back: at most %zu rows realised; the view holds %zu, its margins %zu\n",
                  mostRealised, viewRows, marginRows);
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::string body = libraryBenchBody(5000);
  std::vector<double> bare;
  std::vector<double> library;
  // Before any timed run: a child must not inherit freed memory to reuse.
  const double bareGrowth = libraryGrowthMb([&] { return libraryBare(body); });
  const double libraryGrowth = libraryGrowthMb([&] { return libraryDecodeAndSort(body); });
  std::size_t sink = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    sink += libraryBare(body);
    bare.push_back(quorlen::bench::ms(Clock::now() - start));
    start = Clock::now();
    sink += libraryDecodeAndSort(body);
    library.push_back(quorlen::bench::ms(Clock::now() - start));
  }
  std::printf("video library, 5000 records, %d runs (ms):\n", runs);
  quorlen::bench::printRow("bare parse + plain text sort", bare, bare);
  quorlen::bench::printRow("decode + natural title_asc", library, bare);
  std::printf("  peak RSS growth: bare %.1f MB, library %.1f MB (x%.2f)\n", bareGrowth, libraryGrowth,
              bareGrowth > 0 ? libraryGrowth / bareGrowth : 0.0);
  if (sink == 0) return 1;
  if (!gtk_init_check(&argc, &argv)) {
    std::printf("no display: the tab's figures need xvfb-run\n");
    return 0;
  }
  return libraryTabRuns(std::min(runs, 5));
}
