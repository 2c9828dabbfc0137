#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <gtkmm/glarea.h>

struct mpv_handle;
struct mpv_render_context;

namespace quorlen::bench {

// The plain libmpv + GLArea wiring, as small as it gets, with the engine
// options of the program's players (the defaults run built-in scripts and
// the OSD, which cost the first frame more than anything measured here).
// Like any libmpv client it drains its events: an undrained client slows the
// core down. The baseline the benchmarks measure the program's path against.
class BareMpv {
 public:
  using Clock = std::chrono::steady_clock;

  BareMpv();
  ~BareMpv();
  BareMpv(const BareMpv&) = delete;
  BareMpv& operator=(const BareMpv&) = delete;

  Gtk::GLArea& area() { return area_; }
  // A local path or an http address.
  void open(const std::string& source);
  void setPaused(bool paused);
  // When the first video frame was rendered into the area.
  std::optional<Clock::time_point> drawn() const { return drawn_; }
  // Renders that drew a video frame so far.
  int frames() const { return frames_; }

 private:
  static void* procAddress(void*, const char* name);
  void createContext();
  void freeContext();
  bool render();

  mpv_handle* handle_ = nullptr;
  mpv_render_context* context_ = nullptr;
  Gtk::GLArea area_;
  bool hasFrame_ = false;
  std::optional<Clock::time_point> drawn_;
  int frames_ = 0;
};

}  // namespace quorlen::bench
