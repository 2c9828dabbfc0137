// The console's full load against its floor, in the same run: with every read
// of the test backend delayed 200 ms, a full load of a manager with both
// feature flags (eleven requests, two chains of two) against two bare
// sequential libsoup requests to the department route, the longest chain.
// The reads run side by side only when the holder's client opens more than
// libsoup's two connections per host.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <libsoup/soup.h>

#include "app/console/management_provider.h"
#include "bench/console/console_bench_session.h"
#include "bench/media/bench_runs.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::bench::Clock;
using quorlen::test::Reply;

constexpr std::chrono::milliseconds kDelay{200};

const char* const kReads[] = {"/auth/company/users",
                              "/api/b2b/company/departments",
                              "/api/b2b/company/regions",
                              "/analytics/training",
                              "/moderation/reports",
                              "/auth/sso/config",
                              "/videos",
                              "/ecommerce/products",
                              "/ecommerce/admin/orders",
                              "/ecommerce/admin/stats",
                              "/ecommerce/admin/pending-approvals"};

// Two requests one after the other on a plain session, as a client that does
// nothing else would send them.
double bareChain(SoupSession* session, const std::string& url) {
  const auto start = Clock::now();
  for (int i = 0; i < 2; ++i) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    soup_message_headers_append(soup_message_get_request_headers(message), "Authorization",
                                "Bearer demo-token-b2b-mgr");
    GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
    if (body) g_bytes_unref(body);
    g_object_unref(message);
  }
  return quorlen::bench::ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  int status = 0;
  {
    quorlen::bench::ConsoleBenchSession session(quorlen::test::installConsoleSampleData);
    quorlen::test::TestBackend& backend = session.backend();
    quorlen::app::ManagementProvider& provider = *session.provider();
    if (!session.signIn("carla@acme.demo")) return 1;
    session.setFlags([](quorlen::app::AppConfig::Fields& flags) {
      flags.enableTrainingProgress = true;
      flags.enableShoppableLink = true;
    });
    for (const char* path : kReads) backend.on("GET", path, Reply::json(200, nlohmann::json::array()).after(kDelay));
    backend.on("GET", "/ecommerce/admin/stats",
               Reply::json(200, nlohmann::json{{"totalRevenue", 0}, {"orderCount", 0}}).after(kDelay));
    backend.on("GET", "/auth/sso/config", Reply::json(200, nlohmann::json::object()).after(kDelay));

    SoupSession* bare = soup_session_new();
    const std::string chainUrl = backend.baseUrl() + "/api/b2b/company/departments";
    std::vector<double> floor, load;
    for (int run = 0; run < runs && status == 0; ++run) {
      floor.push_back(bareChain(bare, chainUrl));
      const std::size_t before = backend.requestCount();
      const auto start = Clock::now();
      auto task = provider.loadAllData();
      if (!quorlen::bench::pumpUntil([&] { return task.done(); })) {
        std::fprintf(stderr, "the full load did not end\n");
        status = 1;
      }
      load.push_back(quorlen::bench::ms(Clock::now() - start));
      if (backend.requestCount() - before != std::size(kReads)) {
        std::fprintf(stderr, "the full load sent %zu requests\n", backend.requestCount() - before);
        status = 1;
      }
    }
    g_object_unref(bare);
    if (status == 0) {
      std::printf("Console full load, every read delayed %lld ms, milliseconds, %d runs:\n",
                  static_cast<long long>(kDelay.count()), runs);
      quorlen::bench::printRow("two bare sequential requests", floor, floor);
      quorlen::bench::printRow("full load (11 reads, 2 chains)", load, floor);
    }
  }
  return status;
}
