#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commerce/shop_error.h"
#include "platform/http/error.h"
#include "tests/backend/sample_data_shop.h"
#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

class EcommerceServiceTest : public FeedFixture {
 protected:
  EcommerceServiceTest() { test::installShopSampleData(backend); }

  // The printed form of the shop error `task` fails with; empty when it succeeds.
  template <typename T>
  std::string failureOf(async::Task<T>&& task) {
    try {
      run(std::move(task));
    } catch (const ShopError& e) {
      return e.printed();
    }
    return {};
  }
};

TEST_F(EcommerceServiceTest, RequestsCarryTheirHeadersAndBodies) {
  signIn();
  backend.on("POST", "/ecommerce/orders", Reply::json(201, Json{{"order", {{"_id", "o1"}}}}));
  backend.on("POST", "/ecommerce/products", Reply::json(201, Json{{"_id", "n1"}}));

  const Json products = run(live.shop->getProducts());
  ASSERT_TRUE(products.is_array());
  EXPECT_EQ(products[0]["_id"], "acme-p1");
  // Keys stay in the order the backend sent them.
  EXPECT_EQ(products[0].begin().key(), "_id");

  Json items = Json::array({{{"productId", "p1"}, {"quantity", 2}}});
  EXPECT_EQ(run(live.shop->createOrder(items))["order"]["_id"], "o1");
  Json added{{"name", "Caneca"},    {"description", "d"},         {"price", 10.5},
             {"imageUrl", nullptr}, {"tags", Json::array({"a"})}, {"currency", "BRL"}};
  EXPECT_EQ(run(live.shop->addProduct(added))["_id"], "n1");

  struct Expected {
    const char* method;
    const char* path;
    bool tenantKey;
    const char* body;
  };
  const Expected expected[] = {
      {"GET", "/ecommerce/products", true, ""},
      {"POST", "/ecommerce/orders", true,
       R"({"items":[{"productId":"p1","quantity":2}],"paymentMethod":"simulation"})"},
      {"POST", "/ecommerce/products", false,
       R"({"name":"Caneca","description":"d","price":10.5,"imageUrl":null,"tags":["a"],"currency":"BRL"})"},
  };
  const auto& sent = backend.requests();
  std::size_t at = sent.size() - 3;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.path);
    const auto& request = sent[at++];
    EXPECT_EQ(request.method, e.method);
    EXPECT_EQ(request.path, e.path);
    EXPECT_EQ(request.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("x-api-key").has_value(), e.tenantKey);
    if (e.tenantKey) {
      EXPECT_EQ(request.header("x-api-key"), "DEMO_B2B_ACME_KEY");
    }
    EXPECT_EQ(request.body, e.body);
  }
}

TEST_F(EcommerceServiceTest, SignedOutRequestsGoWithoutTokenOrTenantKey) {
  const Json products = run(live.shop->getProducts());
  EXPECT_EQ(products[0]["_id"], "feed-p1");
  const auto request = onlyRequestTo("/ecommerce/products");
  EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

TEST_F(EcommerceServiceTest, FailuresRaiseTheirMessagesNeverAQuoteOfTheBody) {
  signIn();
  Json items = Json::array({{{"productId", "p1"}, {"quantity", 1}}});
  struct Case {
    const char* name;
    Reply reply;
    std::string printed;  // a prefix when it ends with "…"
  };
  const Case orders[] = {
      {"200 is not a new order", Reply::json(200, Json{{"order", Json::object()}}), "Exception: Failed to place order"},
      {"the backend's error", Reply::json(400, Json{{"error", "Estoque esgotado"}}), "Exception: Estoque esgotado"},
      {"no error member", Reply::json(500, Json::object()), "Exception: Failed to place order"},
      {"a null error", Reply::json(400, Json{{"error", nullptr}}), "Exception: Failed to place order"},
      {"HTML", Reply::bytes(502, "<html>secret page</html>", "text/html"),
       "Exception: The shop's reply (HTTP 502) could not be read."},
      {"201 with a list", Reply::json(201, Json::array()),
       "Exception: The shop's reply (HTTP 201) was not the expected object."},
  };
  for (const Case& c : orders) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/ecommerce/orders", c.reply);
    EXPECT_EQ(failureOf(live.shop->createOrder(items)), c.printed);
  }
  backend.on("POST", "/ecommerce/products", Reply::json(200, Json{{"_id", "n1"}}));
  EXPECT_EQ(failureOf(live.shop->addProduct(Json::object())), "Exception: Failed to add product");

  // Reads never look at the body of a refusal.
  backend.on("GET", "/ecommerce/products", Reply::json(500, Json{{"error", "ignored"}}));
  EXPECT_EQ(failureOf(live.shop->getProducts()), "Exception: Failed to load products");
  backend.on("GET", "/ecommerce/products", Reply::json(200, Json::object()));
  EXPECT_EQ(failureOf(live.shop->getProducts()), "Exception: The shop's reply (HTTP 200) was not the expected list.");
  backend.on("GET", "/ecommerce/products", Reply::json(200, Json::array()));
  EXPECT_EQ(run(live.shop->getProducts()), Json::array());

  EXPECT_THROW(run(refusing.shop->getProducts()), http::Error);
}

}  // namespace
}  // namespace quorlen::services
