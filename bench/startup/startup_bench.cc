// Exec -> first frame on screen of the installed launcher (its window maps
// on the splash's first frame) next to a bare gtkmm window, both spawned and
// watched the same way in the same run, alternating; then the resident
// memory of both after 3 s idle, with the launcher on the page after the
// splash: the connection-error page (.env pointing at a closed port), and
// the sign-in page when the demo backend answers.
//
//   xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" tests/with-keyring.sh
//     build-rel/bin/bench_startup [runs] [--mappings]
//
// --mappings also lists, for the last sign-in run, where the launcher's
// proportional set size goes next to the bare window's (by mapping name).
// --launcher-preload <library> starts the launcher with that library loaded
// (LD_PRELOAD), to see what linking it at start-up would cost.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kIdle = 3s;
constexpr auto kDeadline = 60s;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Memory {
  long rssKb = 0;
  long pssKb = 0;
};

Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory memory;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) memory.rssKb = std::atol(line.c_str() + 4);
    if (line.rfind("Pss:", 0) == 0) memory.pssKb = std::atol(line.c_str() + 4);
  }
  return memory;
}

// Pss by mapping name (anonymous mappings as "[anon]").
std::map<std::string, long> pssByMapping(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long> result;
  std::string line, current = "[anon]";
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, name;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields >> std::ws, name);
      current = name.empty() ? "[anon]" : fs::path(name).filename().string();
      if (!name.empty() && name[0] == '[') current = name;
    } else if (line.rfind("Pss:", 0) == 0) {
      result[current] += std::atol(line.c_str() + 4);
    }
  }
  return result;
}

// Watches the display for top-level windows being mapped.
class MapWatch {
 public:
  MapWatch() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSync(display_, False);
  }
  ~MapWatch() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // Time of the MapNotify of pid's first top-level window.
  std::optional<Clock::time_point> waitMapped(pid_t pid) {
    const auto deadline = Clock::now() + kDeadline;
    while (Clock::now() < deadline) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect && pidOf(event.xmap.window) == pid) {
          return Clock::now();
        }
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 100);
    }
    return std::nullopt;
  }

  void drain() {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

 private:
  long pidOf(Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1) {
      value = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return value;
  }

  Display* display_;
  Atom pidAtom_ = None;
};

std::string launcherPreload;

pid_t spawn(const std::string& program, const std::string& output, bool preload) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  if (preload && !launcherPreload.empty()) variables.push_back("LD_PRELOAD=" + launcherPreload);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

struct Sample {
  double startMs = -1;
  Memory idle;
  std::map<std::string, long> mappings;
};

Sample measure(MapWatch& watch, const std::string& program, const std::string& log, bool mappings) {
  watch.drain();
  Sample sample;
  const auto start = Clock::now();
  const pid_t pid = spawn(program, log, program != BARE_WINDOW_PATH);
  if (pid < 0) return sample;
  const auto mapped = watch.waitMapped(pid);
  if (!mapped) {
    stop(pid);
    return sample;
  }
  sample.startMs = ms(*mapped - start);
  // A benchmark, not a test: "idle" is plain time on the wall clock.
  std::this_thread::sleep_for(kIdle);
  sample.idle = memoryOf(pid);
  if (mappings) sample.mappings = pssByMapping(pid);
  stop(pid);
  return sample;
}

struct Summary {
  double median, min, max;
};

Summary summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

void row(const char* name, const std::vector<double>& values, double base, const char* unit) {
  const Summary s = summarize(values);
  std::printf("  %-34s median %7.1f  min %7.1f  max %7.1f %s  (x%.2f)\n", name, s.median, s.min, s.max, unit,
              s.median / base);
}

// The demo backend, started for the sign-in runs; its first line names its URL.
class Backend {
 public:
  Backend() {
    if (std::string(BACKEND_PATH).empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv = {const_cast<char*>(BACKEND_PATH), nullptr};
    if (posix_spawn(&pid_, BACKEND_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    const std::string prefix = "QUORLEN_BACKEND_URL=";
    while (out && std::fgets(line, sizeof line, out)) {
      std::string text(line);
      if (text.rfind(prefix, 0) == 0) {
        url_ = text.substr(prefix.size());
        while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
        break;
      }
    }
    // The backend keeps writing its log; nobody reads it any more.
    if (out) fclose(out);
  }
  ~Backend() {
    if (pid_ > 0) stop(pid_);
  }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  bool mappings = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mappings") == 0) {
      mappings = true;
    } else if (std::strcmp(argv[i], "--launcher-preload") == 0 && i + 1 < argc) {
      launcherPreload = argv[++i];
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
  signal(SIGPIPE, SIG_IGN);
  MapWatch watch;
  if (!watch.ok()) {
    std::fprintf(stderr, "needs a display (run under xvfb-run -a)\n");
    return 1;
  }

  char pattern[] = "/tmp/quorlen-startup-XXXXXX";
  const fs::path prefix = mkdtemp(pattern);
  const std::string log = (prefix / "programs.log").string();
  const std::string install = std::string("'") + CMAKE_COMMAND_PATH + "' --install '" + BUILD_DIR + "' --prefix '" +
                              prefix.string() + "' --component bundle > '" + (prefix / "install.log").string() + "'";
  if (std::system(install.c_str()) != 0) {
    std::fprintf(stderr, "cmake --install failed, see %s\n", (prefix / "install.log").c_str());
    return 1;
  }
  const fs::path env = prefix / "data" / "assets" / ".env";
  const std::string launcher = (prefix / "quorlen").string();
  auto setBackend = [&](const std::string& url) {
    std::ofstream(env, std::ios::trunc) << "API_BASE_URL=" << url << "\n";
  };

  // One warm-up of each (page cache), then alternate which goes first.
  setBackend("http://127.0.0.1:9");
  measure(watch, BARE_WINDOW_PATH, log, false);
  measure(watch, launcher, log, false);
  std::vector<double> bareStart, appStart, bareRss, appRss, barePss, appPss;
  bool failed = false;
  for (int i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      const bool bare = (i + side) % 2 == 0;
      const Sample s = measure(watch, bare ? BARE_WINDOW_PATH : launcher, log, false);
      if (s.startMs < 0) failed = true;
      (bare ? bareStart : appStart).push_back(s.startMs);
      (bare ? bareRss : appRss).push_back(s.idle.rssKb / 1024.0);
      (bare ? barePss : appPss).push_back(s.idle.pssKb / 1024.0);
    }
  }
  if (failed) {
    std::fprintf(stderr, "a program never showed its window, see %s\n", log.c_str());
    return 1;
  }
  std::printf("exec -> window mapped (launcher: splash first frame), %d runs each (ms)\n", runs);
  row("bare gtkmm window 1280x720", bareStart, summarize(bareStart).median, "ms");
  row("installed launcher", appStart, summarize(bareStart).median, "ms");
  std::printf("resident memory after %llds idle (launcher: connection-error page) (MB)\n",
              static_cast<long long>(kIdle.count()));
  row("bare window VmRSS", bareRss, summarize(bareRss).median, "MB");
  row("launcher VmRSS", appRss, summarize(bareRss).median, "MB");
  row("bare window Pss", barePss, summarize(barePss).median, "MB");
  row("launcher Pss", appPss, summarize(barePss).median, "MB");

  Backend backend;
  if (backend.url().empty()) {
    std::printf("sign-in page: no demo backend in this build (configure with QUORLEN_BUILD_TESTS=ON)\n");
  } else {
    setBackend(backend.url());
    const int signInRuns = std::max(3, runs / 3);
    std::vector<double> signRss, signPss, baseRss, basePss;
    Sample lastApp, lastBare;
    for (int i = 0; i < signInRuns; ++i) {
      const bool keep = mappings && i == signInRuns - 1;
      lastBare = measure(watch, BARE_WINDOW_PATH, log, keep);
      lastApp = measure(watch, launcher, log, keep);
      if (lastBare.startMs < 0 || lastApp.startMs < 0) {
        std::fprintf(stderr, "a program never showed its window, see %s\n", log.c_str());
        return 1;
      }
      baseRss.push_back(lastBare.idle.rssKb / 1024.0);
      basePss.push_back(lastBare.idle.pssKb / 1024.0);
      signRss.push_back(lastApp.idle.rssKb / 1024.0);
      signPss.push_back(lastApp.idle.pssKb / 1024.0);
    }
    std::printf("resident memory after %llds idle, launcher on the sign-in page (demo backend), %d runs (MB)\n",
                static_cast<long long>(kIdle.count()), signInRuns);
    row("bare window VmRSS", baseRss, summarize(baseRss).median, "MB");
    row("launcher VmRSS", signRss, summarize(baseRss).median, "MB");
    row("bare window Pss", basePss, summarize(basePss).median, "MB");
    row("launcher Pss", signPss, summarize(basePss).median, "MB");
    if (mappings) {
      std::vector<std::pair<long, std::string>> extra;
      for (const auto& [name, kb] : lastApp.mappings) {
        const auto bare = lastBare.mappings.find(name);
        extra.emplace_back(kb - (bare == lastBare.mappings.end() ? 0 : bare->second), name);
      }
      std::sort(extra.rbegin(), extra.rend());
      std::printf("launcher Pss minus bare window Pss by mapping, largest first (kB)\n");
      for (size_t i = 0; i < extra.size() && i < 30; ++i) {
        std::printf("  %8ld  %s\n", extra[i].first, extra[i].second.c_str());
      }
    }
  }
  fs::remove_all(prefix);
  return 0;
}
