#pragma once

namespace quorlen::test {

// A throw-away D-Bus session bus for this process (GTestDBus: its own
// dbus-daemon, no activatable services), so tests never talk to a real
// desktop or to other test processes. Start it before anything in the process
// uses D-Bus. It lives until the process exits (GLib's watcher process then
// ends the daemon): tearing it down under a live GApplication makes GLib
// dispose the shared connection from under its users.
class PrivateSessionBus {
 public:
  // False when dbus-daemon is not installed.
  static bool start();
  static bool started();
};

}  // namespace quorlen::test
