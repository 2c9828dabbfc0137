#pragma once

#include <thread>

// Start-up work that does not need the display, begun before GTK opens it
// (tens of milliseconds in which the main thread waits on the display and
// the GL driver):
//  - pango's default font map, whose own thread loads fontconfig's
//    configuration (fonts.conf and the system's font caches): created later,
//    the module's font registration waits for that thread;
//  - on a thread, the libraries libsoup links (SQLite, Kerberos, nghttp2,
//    libpsl), so opening the module maps and relocates only libsoup and our
//    own. libsoup itself is not opened there: its constructor takes
//    GModule's lock, which the main thread may hold while it waits for the
//    loader.
class StartUpWarmer {
 public:
  StartUpWarmer();
  ~StartUpWarmer();
  StartUpWarmer(const StartUpWarmer&) = delete;
  StartUpWarmer& operator=(const StartUpWarmer&) = delete;

 private:
  std::thread libraries_;
};
