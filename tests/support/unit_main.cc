#include <clocale>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  quorlen::test::isolateUserDirectories();
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) {
    // GIO loads its modules (proxy, TLS) on first use, which for an HTTP
    // client can be a worker thread: its dlopen then races the sanitizer's
    // unwinding of allocations on other threads, and the process can lock
    // up. Loading them here, before any thread starts, leaves nothing to race.
    g_proxy_resolver_get_default();
    g_tls_backend_get_default();
  }
  return RUN_ALL_TESTS();
}
