#include <clocale>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/support/hang_report.h"
#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  quorlen::test::isolateUserDirectories();
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) {
    quorlen::test::HangReport::start();
    // GIO loads its modules on first use, which for an HTTP client can be a
    // worker thread: that dlopen then races the sanitizer's unwinding of
    // allocations on other threads, and the process can lock up. Asking for
    // the TLS backend loads them all here, before any thread starts; it
    // makes nothing that talks to the session bus (a proxy resolver would).
    g_tls_backend_get_default();
  }
  return RUN_ALL_TESTS();
}
