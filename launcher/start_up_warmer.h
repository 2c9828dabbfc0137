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
//    loader;
//  - on the same thread, GIO's default proxy resolver (its module, libproxy
//    and the system's proxy configuration). Every first connection asks for
//    it, even to a host that goes direct: otherwise the tenant discovery
//    waits for it on the main thread before it can leave.
//
// finish() waits for the thread; call it before the app module is opened.
// GIO loads its modules with GModule's lock taken before the loader's, and
// the module's dlopen runs libsoup's constructor, which takes them the other
// way round.
class StartUpWarmer {
 public:
  StartUpWarmer();
  ~StartUpWarmer();
  StartUpWarmer(const StartUpWarmer&) = delete;
  StartUpWarmer& operator=(const StartUpWarmer&) = delete;

  void finish();

 private:
  std::thread libraries_;
};
