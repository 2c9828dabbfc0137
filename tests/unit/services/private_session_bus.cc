#include "tests/unit/services/private_session_bus.h"

#include <gio/gio.h>

namespace quorlen::test {
namespace {
GTestDBus* bus = nullptr;
}

bool PrivateSessionBus::start() {
  if (bus) return true;
  char* daemon = g_find_program_in_path("dbus-daemon");
  if (!daemon) return false;
  g_free(daemon);
  bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  return true;
}

bool PrivateSessionBus::started() { return bus != nullptr; }

}  // namespace quorlen::test
