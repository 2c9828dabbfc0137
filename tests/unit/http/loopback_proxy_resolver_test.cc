/*
 * Checks that the resolver answers "direct" for addresses of this machine and hands every other
 * tested host to the proxy resolver it wraps. Each URI is looked up twice, once through the
 * blocking call and once through the asynchronous one, and both answers are turned into string
 * lists by the same helper and compared with one expected entry. isLoopback is also tried on its
 * own with text that is no URI.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/async/glib_ptr.h"
#include "platform/http/loopback_proxy_resolver.h"
#include "tests/support/test_support.h"

namespace quorlen::http {
namespace {

constexpr const char* kDirect = "direct://";
constexpr const char* kUsersProxy = "http://proxy.example:3128";

// Takes over the array and frees it, so callers must not touch it afterwards. A null array, as
// after a failed lookup, gives an empty list.
std::vector<std::string> listOf(gchar** proxies) {
  std::vector<std::string> list;
  for (gchar** proxy = proxies; proxy && *proxy; ++proxy) list.emplace_back(*proxy);
  g_strfreev(proxies);
  return list;
}

std::vector<std::string> lookupNow(GProxyResolver* resolver, const std::string& uri) {
  glib::ErrorPtr error;
  std::vector<std::string> list = listOf(g_proxy_resolver_lookup(resolver, uri.c_str(), nullptr, error.out()));
  // The streamed message is evaluated only when the check fails, so error is not dereferenced
  // while it is null.
  EXPECT_FALSE(error) << uri << ": " << error->message;
  return list;
}

std::vector<std::string> lookupLater(GProxyResolver* resolver, const std::string& uri) {
  // Lives on this stack frame and is written by the callback, so the function must not return
  // before done is set; the pumping below waits for that.
  struct Outcome {
    bool done = false;
    gchar** proxies = nullptr;
    glib::ErrorPtr error;
  } outcome;
  g_proxy_resolver_lookup_async(
      resolver, uri.c_str(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, out->error.out());
        out->done = true;
      },
      &outcome);
  EXPECT_TRUE(test::pumpUntil([&] { return outcome.done; })) << uri;
  EXPECT_FALSE(outcome.error) << uri << ": " << outcome.error->message;
  return listOf(outcome.proxies);
}

// Whatever the user's proxy says, this machine is reached directly; every
// other host, including names that only look local, still goes through it,
// asked synchronously and asynchronously (libsoup's way).
TEST(LoopbackProxyResolver, ThisMachineIsReachedDirectlyAndEveryOtherHostThroughTheUsersProxy) {
  auto users = glib::ObjectPtr<GProxyResolver>::adopt(g_simple_proxy_resolver_new(kUsersProxy, nullptr));
  glib::ObjectPtr<GProxyResolver> resolver = LoopbackProxyResolver::create(users.get());
  ASSERT_TRUE(g_proxy_resolver_is_supported(resolver.get()));

  struct Case {
    const char* uri;
    bool direct;
  };
  const Case cases[] = {
      {"http://127.0.0.1:3000/auth/discover", true},
      {"http://127.45.6.7/", true},
      {"https://localhost:8443/api", true},
      {"http://LocalHost/", true},
      {"http://[::1]:9000/videos", true},
      {"https://api.quorlen.example/auth/discover", false},
      {"http://128.0.0.1/", false},
      {"http://10.0.0.1:3000/", false},
      {"http://[::2]/", false},
      {"http://localhost.attacker.example/", false},
      {"http://127.0.0.1.attacker.example/", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> expected{c.direct ? kDirect : kUsersProxy};
    EXPECT_EQ(lookupNow(resolver.get(), c.uri), expected) << c.uri;
    EXPECT_EQ(lookupLater(resolver.get(), c.uri), expected) << c.uri;
  }
  EXPECT_TRUE(LoopbackProxyResolver::isLoopback("http://127.0.0.1:3000/"));
  EXPECT_FALSE(LoopbackProxyResolver::isLoopback("not a uri"));
  EXPECT_FALSE(LoopbackProxyResolver::isLoopback(""));
}

}  // namespace
}  // namespace quorlen::http
