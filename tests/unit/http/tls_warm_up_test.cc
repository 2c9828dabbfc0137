/*
 * Checks when the TLS warm-up is wanted and how it reports back. needed() decides by the scheme of
 * the base URL, and start() returns whether anything was begun; its callback arrives later, while
 * the caller pumps its loop.
 */
#include <gtest/gtest.h>

#include <thread>

#include <gio/gio.h>

#include "platform/http/tls_warm_up.h"
#include "tests/support/test_support.h"

namespace quorlen::http {
namespace {

TEST(TlsWarmUp, OnlyBackendsReachedOverHttpsNeedIt) {
  struct Case {
    const char* baseUrl;
    bool needed;
  };
  const Case cases[] = {
      {"https://api.example.com", true},
      {"HTTPS://api.example.com/v1/", true},
      {"https://[::1]:8443", true},
      {"http://127.0.0.1:3000", false},
      {"httpsx://api.example.com", false},
      {"api.example.com", false},
      {"", false},
      {"wss://api.example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TlsWarmUp::needed(c.baseUrl), c.needed) << c.baseUrl;
}

// Over https:// the warm-up reports back once, on the caller's thread, and
// the trusted certificates are there for the first connection; over http://
// nothing starts.
TEST(TlsWarmUp, RunsOnlyForHttpsAndReportsBackOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  int reports = 0;
  bool onCaller = false;
  auto done = [&] {
    ++reports;
    onCaller = std::this_thread::get_id() == caller;
  };

  // Shares its callback with the call below, so a report from this one would be counted too.
  EXPECT_FALSE(TlsWarmUp::start("http://127.0.0.1:3000", done));
  ASSERT_TRUE(TlsWarmUp::start("https://api.example.com", done));
  ASSERT_TRUE(test::pumpUntil([&] { return reports > 0; }));
  EXPECT_TRUE(onCaller);
  EXPECT_EQ(reports, 1);

  GTlsDatabase* database = g_tls_backend_get_default_database(g_tls_backend_get_default());
  ASSERT_NE(database, nullptr);
  // The getter hands out a new reference, which is released here.
  g_object_unref(database);
}

}  // namespace
}  // namespace quorlen::http
