// The video library's list step against its floor, in the same run: 5 000
// synthetic records (numbered titles, tags, audiences) decoded into shared
// records as the console holds them and ordered "title_asc" by the natural
// order, against a bare parse of the same body and a std::sort of its
// elements by plain title text. Also the peak RSS each adds.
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

#include <nlohmann/json.hpp>

#include "app/console_content/process_library_videos.h"
#include "bench/media/bench_runs.h"

namespace {

using quorlen::bench::Clock;

std::string libraryBenchBody(int count) {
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
  return sink == 0 ? 1 : 0;
}
