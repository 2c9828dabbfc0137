// Start-up of the installed launcher next to a bare gtkmm window, both
// spawned and watched the same way in the same run, alternating:
//  - exec -> window mapped (the launcher maps on the splash's first frame);
//  - exec -> the sign-in page's first drawing (demo backend), against the
//    bare window's first drawing (XDamage);
//  - resident memory (VmRSS, Pss) after 3 s idle, the launcher on the
//    sign-in page, with both programs alive at once and read together, so
//    shared library pages are split alike in both.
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
#include <X11/extensions/Xdamage.h>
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

// Watches the display: top-level windows being mapped, their titles, and
// their first drawing (XDamage) after a given moment.
class MapWatch {
 public:
  MapWatch() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    int error = 0;
    if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
      XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
    XSync(display_, False);
  }
  ~MapWatch() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  struct Times {
    std::optional<Clock::time_point> mapped;
    // The first drawing after the window's title became `title` (or after
    // the map when no title is awaited).
    std::optional<Clock::time_point> drawn;
  };

  // Waits for pid's first top-level window to map, then for its title to
  // read `title` (empty: no wait) and for the drawing that follows.
  Times wait(pid_t pid, const std::string& title) {
    Times times;
    const auto deadline = Clock::now() + kDeadline;
    Window window = None;
    Damage damage = None;
    bool titled = title.empty();
    auto finish = [&] {
      if (damage != None) XDamageDestroy(display_, damage);
      if (window != None) XSelectInput(display_, window, NoEventMask);
      XSync(display_, False);
    };
    while (Clock::now() < deadline) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        const auto now = Clock::now();
        if (window == None && event.type == MapNotify && !event.xmap.override_redirect &&
            pidOf(event.xmap.window) == pid) {
          times.mapped = now;
          window = event.xmap.window;
          XSelectInput(display_, window, PropertyChangeMask);
          // Everything drawn from here on is reported, one event per drawing.
          damage = XDamageCreate(display_, window, XDamageReportRawRectangles);
          if (!titled) titled = titleOf(window) == title;
        } else if (window != None && event.type == PropertyNotify && event.xproperty.window == window && !titled &&
                   event.xproperty.atom == nameAtom_) {
          titled = titleOf(window) == title;
        } else if (window != None && event.type == damageEvent_ + XDamageNotify &&
                   reinterpret_cast<XDamageNotifyEvent&>(event).drawable == window && titled) {
          times.drawn = now;
          finish();
          return times;
        }
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::fprintf(stderr, "pid %d ended with status %d\n", pid, status);
        break;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 100);
    }
    finish();
    return times;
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

  std::string titleOf(Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display_, window, nameAtom_, 0, 256, False, utf8Atom_, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      value.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return value;
  }

  Display* display_;
  int damageEvent_ = 0;
  Atom pidAtom_ = None;
  Atom nameAtom_ = None;
  Atom utf8Atom_ = None;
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

struct Timing {
  double mappedMs = -1;
  double drawnMs = -1;
};

// Exec -> window mapped, and exec -> the first drawing after the title
// became `title` (the page that title belongs to).
Timing timeStart(MapWatch& watch, const std::string& program, const std::string& log, const std::string& title) {
  watch.drain();
  Timing timing;
  const auto start = Clock::now();
  const pid_t pid = spawn(program, log, program != BARE_WINDOW_PATH);
  if (pid < 0) return timing;
  const MapWatch::Times times = watch.wait(pid, title);
  if (times.mapped) timing.mappedMs = ms(*times.mapped - start);
  if (times.drawn) timing.drawnMs = ms(*times.drawn - start);
  stop(pid);
  return timing;
}

struct Idle {
  Memory bare;
  Memory launcher;
  std::map<std::string, long> bareMappings;
  std::map<std::string, long> launcherMappings;
  bool ok = false;
};

// Both programs alive at once, the launcher on the page whose title is
// `title`, read at the same moment after kIdle: pages of the libraries both
// map are shared the same way in both figures, whatever else runs on the
// machine.
Idle idleMemory(MapWatch& watch, const std::string& launcher, const std::string& log, const std::string& title,
                bool mappings) {
  Idle idle;
  watch.drain();
  const pid_t bare = spawn(BARE_WINDOW_PATH, log, false);
  const bool bareUp = bare > 0 && watch.wait(bare, "").drawn.has_value();
  const pid_t app = bareUp ? spawn(launcher, log, true) : -1;
  const bool appUp = app > 0 && watch.wait(app, title).drawn.has_value();
  if (bareUp && appUp) {
    // A benchmark, not a test: "idle" is plain time on the wall clock.
    std::this_thread::sleep_for(kIdle);
    idle.bare = memoryOf(bare);
    idle.launcher = memoryOf(app);
    if (mappings) {
      idle.bareMappings = pssByMapping(bare);
      idle.launcherMappings = pssByMapping(app);
    }
    idle.ok = true;
  }
  if (app > 0) stop(app);
  if (bare > 0) stop(bare);
  return idle;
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
    std::fprintf(stderr, "needs a display with XDamage (run under xvfb-run -a)\n");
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
  // The sign-in runs use the demo's "Acme Academy" tenant: its name becomes
  // the window's title when the sign-in page is built, which tells that
  // page's first drawing from the splash's.
  auto setBackend = [&](const std::string& url, const std::string& tenantKey) {
    std::ofstream out(env, std::ios::trunc);
    out << "API_BASE_URL=" << url << "\n";
    if (!tenantKey.empty()) out << "QUORLEN_PUBLIC_TENANT_KEY=" << tenantKey << "\n";
  };
  auto failed = [&] {
    std::fprintf(stderr, "a program never showed its window or page, see %s\n", log.c_str());
    return 1;
  };

  // One warm-up of each (page cache), then alternate which goes first.
  setBackend("http://127.0.0.1:9", "");
  timeStart(watch, BARE_WINDOW_PATH, log, "");
  timeStart(watch, launcher, log, "");
  std::vector<double> bareMapped, appMapped;
  for (int i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      const bool bare = (i + side) % 2 == 0;
      const Timing t = timeStart(watch, bare ? BARE_WINDOW_PATH : launcher, log, "");
      if (t.mappedMs < 0) {
        std::fprintf(stderr, "%s did not map its window\n", bare ? "the bare window" : "the launcher");
        return failed();
      }
      (bare ? bareMapped : appMapped).push_back(t.mappedMs);
    }
  }
  std::printf("exec -> window mapped (launcher: splash first frame), %d runs each (ms)\n", runs);
  row("bare gtkmm window 1280x720", bareMapped, summarize(bareMapped).median, "ms");
  row("installed launcher", appMapped, summarize(bareMapped).median, "ms");
  std::fflush(stdout);

  const int memoryRuns = std::max(3, runs / 3);
  Backend backend;
  if (backend.url().empty()) {
    std::printf("sign-in page: no demo backend in this build (configure with QUORLEN_BUILD_TESTS=ON)\n");
    fs::remove_all(prefix);
    return 0;
  }
  const std::string signInTitle = "Acme Academy";
  setBackend(backend.url(), "DEMO_B2B_ACME_KEY");
  timeStart(watch, launcher, log, signInTitle);
  std::vector<double> bareDrawn, appDrawn;
  for (int i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      const bool bare = (i + side) % 2 == 0;
      const Timing t = timeStart(watch, bare ? BARE_WINDOW_PATH : launcher, log, bare ? "" : signInTitle);
      if (t.drawnMs < 0) return failed();
      (bare ? bareDrawn : appDrawn).push_back(t.drawnMs);
    }
  }
  std::printf("exec -> sign-in page drawn (demo backend; bare window: its first frame), %d runs each (ms)\n", runs);
  row("bare gtkmm window first frame", bareDrawn, summarize(bareDrawn).median, "ms");
  row("installed launcher, sign-in page", appDrawn, summarize(bareDrawn).median, "ms");
  std::fflush(stdout);

  std::vector<double> signRss, signPss, baseRss, basePss;
  Idle last;
  for (int i = 0; i < memoryRuns; ++i) {
    last = idleMemory(watch, launcher, log, signInTitle, mappings && i == memoryRuns - 1);
    if (!last.ok) return failed();
    baseRss.push_back(last.bare.rssKb / 1024.0);
    basePss.push_back(last.bare.pssKb / 1024.0);
    signRss.push_back(last.launcher.rssKb / 1024.0);
    signPss.push_back(last.launcher.pssKb / 1024.0);
  }
  std::printf(
      "resident memory after %llds idle, launcher on the sign-in page (demo backend), both alive, %d runs (MB)\n",
      static_cast<long long>(kIdle.count()), memoryRuns);
  row("bare window VmRSS", baseRss, summarize(baseRss).median, "MB");
  row("launcher VmRSS", signRss, summarize(baseRss).median, "MB");
  row("bare window Pss", basePss, summarize(basePss).median, "MB");
  row("launcher Pss", signPss, summarize(basePss).median, "MB");
  if (mappings) {
    std::vector<std::pair<long, std::string>> extra;
    for (const auto& [name, kb] : last.launcherMappings) {
      const auto bare = last.bareMappings.find(name);
      extra.emplace_back(kb - (bare == last.bareMappings.end() ? 0 : bare->second), name);
    }
    std::sort(extra.rbegin(), extra.rend());
    std::printf("launcher Pss minus bare window Pss by mapping, largest first (kB)\n");
    for (size_t i = 0; i < extra.size() && i < 30; ++i) {
      std::printf("  %8ld  %s\n", extra[i].first, extra[i].second.c_str());
    }
  }
  fs::remove_all(prefix);
  return 0;
}
