/*
 * Drives the console's shop calls against a recording backend and checks both what they send and
 * what they raise. A test signs in first, notes the request count, makes its calls and then
 * inspects only the requests sent since that mark. Failures are provoked by replacing a route's
 * reply and are compared as text through failureOf. The last test instead destroys the data
 * provider in the middle of a load and lets the held reply arrive afterwards.
 */
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/client.h"
#include "tests/unit/console/console_backend_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::ordered_json;

using ConsoleShopCallsTest = ConsoleBackendFixture;

// Turns a task's std::runtime_error into its text; other exception types pass through and fail the
// test. A success yields a marker text rather than an empty string, so it cannot be mistaken for
// an exception with an empty message.
template <typename T>
std::string failureOf(async::Task<T> task) {
  try {
    test::await(task);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST_F(ConsoleShopCallsTest, ReadsSendTheTenantKeyOnlyOnTheProductListAndFailWithTheirOwnText) {
  signIn("otavio@chefclub.demo");
  switchTenant("DEMO_NICHE_CHEF_KEY");
  http::Client client;
  // Taken after sign-in and the tenant switch, so their requests are not counted among the four
  // below.
  std::size_t before = backend.requestCount();
  EXPECT_EQ(test::await(shop->getProducts(&client)).size(), 3u);
  EXPECT_EQ(test::await(shop->getAdminOrders(client)).size(), 3u);
  EXPECT_EQ(test::await(shop->getAdminStats(client))["orderCount"], 2);
  EXPECT_TRUE(test::await(shop->getPendingApprovals(client)).empty());
  std::vector<test::RecordedRequest> sent = requestsSince(before);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].header("x-api-key"), "DEMO_NICHE_CHEF_KEY");
  // Index 0 is the product list, the first call made; the three admin reads after it must go
  // without the tenant key.
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_FALSE(sent[i].header("x-api-key").has_value()) << sent[i].path;

  // The call is wrapped in a function so that it starts only after its route has been given the
  // failing reply.
  struct Case {
    const char* path;
    Reply reply;
    std::function<std::string()> failureOfCall;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"/ecommerce/products", Reply::json(500, Json{{"error", "x"}}), [&] { return failureOf(shop->getProducts()); },
       "Failed to load products"},
      {"/ecommerce/admin/orders", Reply::json(401, Json::object()),
       [&] { return failureOf(shop->getAdminOrders(client)); }, "Failed to load admin orders"},
      {"/ecommerce/admin/stats", Reply::json(404, Json::object()),
       [&] { return failureOf(shop->getAdminStats(client)); }, "Failed to load admin stats"},
      {"/ecommerce/admin/pending-approvals", Reply::json(500, Json::object()),
       [&] { return failureOf(shop->getPendingApprovals(client)); }, "Failed to load pending approvals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    backend.on("GET", c.path, c.reply);
    // The statuses differ, and the first reply even carries an error text, yet each read raises
    // its own fixed message.
    EXPECT_EQ(c.failureOfCall(), c.failure);
  }
  // The wrong shape is no result either.
  backend.on("GET", "/ecommerce/products", Reply::json(200, Json::object()));
  // Any failure text will do here; what matters is that a 200 with an object instead of a list
  // does not pass as a result.
  EXPECT_NE(failureOf(shop->getProducts()), "(no failure)");
}

TEST_F(ConsoleShopCallsTest, ModerationSendsStatusAndReasonAndRaisesTheRefusalsText) {
  signIn("carla@acme.demo");
  http::Client client;
  const std::size_t before = backend.requestCount();
  nlohmann::json reply = test::await(shop->moderateOrder("order-acme-000001", "approved", client));
  EXPECT_EQ(reply["order"]["status"], "approved");
  std::vector<test::RecordedRequest> sent = requestsSince(before);
  ASSERT_EQ(sent.size(), 1u);
  // A reason that was left out is still sent, as an explicit null.
  EXPECT_EQ(sent[0].json(), (Json{{"status", "approved"}, {"rejectionReason", nullptr}}));

  // Already moderated: the server's text.
  EXPECT_EQ(failureOf(shop->moderateOrder("order-acme-000001", "rejected", client, std::string("x"))),
            "Pedido já moderado.");
  // With no error text in the body, the call has to fall back on its own message.
  backend.on("POST", "/ecommerce/admin/orders/:id/moderate", Reply::json(500, Json::object()));
  EXPECT_EQ(failureOf(shop->moderateOrder("o/1", "approved", client)), "Failed to moderate order");
  // The slash in the id is escaped, so "o/1" stays one path segment and still matches the :id
  // route.
  EXPECT_EQ(backend.requests().back().path, "/ecommerce/admin/orders/o%2F1/moderate");
}

TEST_F(ConsoleShopCallsTest, AHolderDestroyedDuringAFullLoadLeavesNothingRunning) {
  signIn("carla@acme.demo");
  switchTenant("DEMO_B2B_ACME_KEY");
  // Keeps the load suspended on this request until answerHeld releases it.
  backend.on("GET", "/auth/company/users", Reply::never());
  const std::size_t before = backend.requestCount();
  async::Task<void> load = provider->loadAllData();
  // Without this wait the provider could be destroyed before the load had sent anything, and the
  // test would miss the case it is about.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  counter = {};
  provider.reset();
  // The reply arrives when the provider is gone but the load task is still in scope, so a
  // continuation that used the provider would touch freed memory.
  backend.answerHeld(Reply::json(200, Json::array()));
  backend.roundTrip();
  // The load ended quietly or was cut; either way nothing touched the holder.
  test::pumpPending();
  // No value is compared: the test passes by getting this far without a crash or a sanitizer
  // report.
  SUCCEED();
}

}  // namespace
}  // namespace quorlen::app
