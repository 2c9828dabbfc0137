/*
 * Checks that reading a learner's voucher orders either returns the server's list unchanged or
 * throws, so that a failure can't be mistaken for having no orders. The first test replaces the
 * sample routes with canned replies, and the second relies on the sample data for two different
 * users.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/decode_error.h"
#include "platform/http/error.h"
#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using nlohmann::json;
using test::Reply;

class VouchersTest : public FeedFixture {};

TEST_F(VouchersTest, AFailedReadIsRaisedNeverAnEmptyList) {
  signIn();
  const json orders = json::array({{{"_id", "o1"}}});
  backend.reset();
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(200, orders));
  EXPECT_EQ(run(live.shop->getMyVouchers()), orders);
  const auto sent = onlyRequestTo("/ecommerce/my-vouchers");
  EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("x-api-key"), std::nullopt);

  // Only a 200 counts as success. The 201 carries a perfectly good empty list and must still be
  // raised.
  for (int status : {500, 401, 201}) {
    SCOPED_TRACE(status);
    backend.on("GET", "/ecommerce/my-vouchers", Reply::json(status, json::array()));
    try {
      run(live.shop->getMyVouchers());
      ADD_FAILURE() << "expected a failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Failed to load vouchers");
    }
  }
  // Each way to fail has its own type: a 200 whose body is no list gives ShopError, and a refused
  // connection lets http::Error through.
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(200, json::object()));
  EXPECT_THROW(run(live.shop->getMyVouchers()), ShopError);
  EXPECT_THROW(run(refusing.shop->getMyVouchers()), http::Error);
}

TEST_F(VouchersTest, DemoListsTheLearnersOrdersAndAsksWithoutTokenWhenSignedOut) {
  // Being signed out doesn't stop the request; it goes out without the token and the failure comes
  // from the reply.
  EXPECT_THROW(run(live.shop->getMyVouchers()), std::runtime_error);
  EXPECT_EQ(onlyRequestTo("/ecommerce/my-vouchers").header("Authorization"), std::nullopt);

  signIn();
  json mine = run(live.shop->getMyVouchers());
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_TRUE(mine[0]["items"][0]["name"].is_string());
  EXPECT_TRUE(mine[0]["fulfillmentDetails"]["voucherCode"].is_string());
  run(auth->logout());
  signIn(kManagerEmail);
  // The counterpart to the failures: a user without orders gets a real empty list and no
  // exception.
  EXPECT_EQ(run(live.shop->getMyVouchers()), json::array());
}

}  // namespace
}  // namespace quorlen::services
