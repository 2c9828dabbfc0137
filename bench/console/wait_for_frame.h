/*
 * Asks for a redraw and runs the main loop until a draw handler has fired, giving false when the
 * wait ends without one.
 */
#pragma once

#include <gtkmm/window.h>

#include "bench/media/bench_runs.h"

namespace quorlen::bench {

// Waits for the window's next drawn frame.
inline bool waitForFrame(Gtk::Window& window) {
  bool drawn = false;
  auto connection = window.signal_draw().connect(
      [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      true);
  window.queue_draw();
  const bool met = pumpUntil([&] { return drawn; });
  // The handler refers to the local flag, so it must go before the return.
  connection.disconnect();
  return met;
}

}  // namespace quorlen::bench
