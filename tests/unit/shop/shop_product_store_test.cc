/*
 * Exercises the shop's HTTP routes against the test backend: which tenant's products a caller
 * gets, and what becomes of a product from its creation to its sale. Requests go through one
 * helper that adds the user's token and the tenant key only when they are given, so the same path
 * can be tried signed out, without a key or with an unknown one. A second helper reduces the
 * listing to names in the order served, which the tests compare with the seeded lists or search
 * for a new entry.
 */
#include "tests/backend/shop_product_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "tests/backend/demo_user_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_shop_admin.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

// The learner's shop and the console's catalogue read and write one product
// list per tenant.
class ShopProductStoreTest : public ::testing::Test {
 protected:
  ShopProductStoreTest() {
    installSampleData(backend);
    installShopAdminSampleData(backend);
  }

  // Waits until the reply is in. A nullopt user, key or body leaves that header or the body out
  // altogether, which is not the same as sending an empty one.
  http::Response call(const std::string& method, const std::string& path, const std::optional<std::string>& user,
                      const std::optional<std::string>& tenantKey, const std::optional<Json>& body = std::nullopt) {
    http::Request request(method, backend.baseUrl() + path);
    if (user) request.addHeader("Authorization", "Bearer demo-token-" + *user);
    if (tenantKey) request.addHeader("x-api-key", *tenantKey);
    if (body) request.setJson(*body);
    return await(client.send(std::move(request)));
  }

  // A status other than 200 is recorded as a failure but does not stop the helper. A product
  // without a name gives an empty string, so it still shows in the comparison.
  std::vector<std::string> names(const std::optional<std::string>& user, const std::optional<std::string>& key) {
    http::Response reply = call("GET", "/ecommerce/products", user, key);
    EXPECT_EQ(reply.status(), 200);
    std::vector<std::string> found;
    for (const auto& product : reply.orderedJson()) found.push_back(product.value("name", ""));
    return found;
  }

  TestBackend backend;
  http::Client client;
};

TEST_F(ShopProductStoreTest, OneListServesLearnersAndManagersOfEachTenant) {
  const std::vector<std::string> chef = {"Faca do Chef 8\"", "Aula Online de Risoto", "Panela de Risoto Antiaderente"};
  struct Case {
    const char* name;
    std::optional<std::string> user;
    std::optional<std::string> key;
    std::vector<std::string> expected;
  };
  // A known key decides the tenant; without one, the manager's own account does. An unknown key is
  // not an error: niche-user gets the chef's list with the right key but only the open feed's
  // shirt with NO_SUCH_KEY.
  const std::vector<Case> cases = {
      {"learner with the tenant's key", "niche-user", "DEMO_NICHE_CHEF_KEY", chef},
      {"manager with the tenant's key", "niche-mgr", "DEMO_NICHE_CHEF_KEY", chef},
      {"manager without a key: their own tenant", "niche-mgr", std::nullopt, chef},
      {"signed out, no key: the open feed's shop", std::nullopt, std::nullopt, {"Camiseta Quorlen"}},
      {"an unknown key: the open feed's shop", "niche-user", "NO_SUCH_KEY", {"Camiseta Quorlen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(c.user, c.key), c.expected);
  }
  // The risotto video's product is the one the shop sells under that id.
  auto store = ShopProductStore::of(backend);
  auto pan = store->find("company-chef", "chef-p3");
  ASSERT_TRUE(pan);
  EXPECT_EQ((*pan)["name"], "Panela de Risoto Antiaderente");
}

TEST_F(ShopProductStoreTest, AProductTheManagerAddsIsListedAndSoldToLearners) {
  const Json body = {{"name", "Tábua de Corte"}, {"description", "Bambu"},           {"price", 12.5},
                     {"imageUrl", nullptr},      {"tags", Json::array({"cozinha"})}, {"currency", "BRL"}};
  http::Response added = call("POST", "/ecommerce/products", "niche-mgr", "DEMO_NICHE_CHEF_KEY", body);
  ASSERT_EQ(added.status(), 201);
  const Json record = added.orderedJson();
  // The posted body has no id, so the backend assigns one; the orders below refer to the product
  // by it.
  const std::string id = record.value("_id", "");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(record["name"], "Tábua de Corte");
  EXPECT_EQ(record["price"], 12.5);

  // A new product goes to the end of the list, hence back().
  EXPECT_EQ(names("niche-user", "DEMO_NICHE_CHEF_KEY").back(), "Tábua de Corte");
  EXPECT_EQ(names("niche-mgr", std::nullopt).back(), "Tábua de Corte");
  // Another tenant's shop does not show it.
  const std::vector<std::string> acme = names("b2b-user", "DEMO_B2B_ACME_KEY");
  EXPECT_EQ(std::find(acme.begin(), acme.end(), "Tábua de Corte"), acme.end());

  // Nina buys it with her coins (75): the order is priced from the stored record.
  auto users = DemoUserStore::of(backend);
  const std::int64_t before = *users->coins("niche-user");
  const Json order = {{"items", Json::array({Json{{"productId", id}, {"quantity", 1}}})},
                      {"paymentMethod", "simulation"}};
  http::Response bought = call("POST", "/ecommerce/orders", "niche-user", "DEMO_NICHE_CHEF_KEY", order);
  ASSERT_EQ(bought.status(), 201) << bought.body();
  EXPECT_EQ(bought.orderedJson()["order"]["items"][0]["name"], "Tábua de Corte");
  // A price of 12.5 costs 12 coins, the fraction being dropped, so 75 becomes 63.
  EXPECT_EQ(*users->coins("niche-user"), before - 12);
  // A learner of another tenant cannot buy it.
  const Json foreign = {{"items", Json::array({Json{{"productId", id}, {"quantity", 1}}})},
                        {"paymentMethod", "simulation"}};
  // The payload is the same as in the sale above. The id is looked up within the caller's tenant,
  // so here it is not found.
  EXPECT_EQ(call("POST", "/ecommerce/orders", "b2b-user", "DEMO_B2B_ACME_KEY", foreign).status(), 404);
}

}  // namespace
}  // namespace quorlen::test
