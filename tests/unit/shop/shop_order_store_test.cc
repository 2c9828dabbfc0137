/*
 * Places and moderates shop orders directly on the test backend's stores, to pin how each step
 * moves a buyer's coins. The fixture installs the sample data and then takes the account store and
 * the order store from one backend, so a charge made by an order shows in the account's balance.
 * Both tests run tables whose rows build on the balance or order state left by the rows before
 * them, so a row cannot be moved or dropped on its own.
 */
#include "tests/backend/shop_order_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/backend/demo_user_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_shop.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

class ShopOrderStoreTest : public ::testing::Test {
 protected:
  ShopOrderStoreTest() {
    installSampleData(backend);
    installShopSampleData(backend);
    users = DemoUserStore::of(backend);
    orders = ShopOrderStore::of(backend);
    bruno = *users->byId("b2b-user");
  }

  static Json product(const char* id, double price, const char* category, const char* type) {
    return Json{{"_id", id}, {"name", id}, {"price", price}, {"category", category}, {"type", type}};
  }

  TestBackend backend;
  std::shared_ptr<DemoUserStore> users;
  std::shared_ptr<ShopOrderStore> orders;
  DemoAccount bruno;
};

// The balance runs down through the rows: 30 - 2 * 10 = 10, refused at 11, 10 - 5 = 5, 5 - 5 = 0.
// A price of 10.9 counts as 10 coins because the fraction goes before multiplying; cutting the
// total of 21.8 instead would leave 9.
TEST_F(ShopOrderStoreTest, AnOrderTakesTheCoinsOnceAndDeliversItsKind) {
  // Bruno has 30 coins.
  struct Case {
    const char* name;
    Json product;
    std::int64_t quantity;
    std::int64_t coinsAfter;
    std::string status;  // empty: refused
    bool voucher;
    bool certificate;
  };
  // The corporate row is charged at once although it still awaits approval. The last row, with
  // price and quantity 0, is refused although the balance covers it.
  const Case cases[] = {
      {"digital", product("d", 10.9, "retail", "digital"), 2, 10, "paid", true, false},
      {"too dear", product("x", 11, "retail", "physical"), 1, 10, "", false, false},
      // A donation's code is its impact receipt.
      {"esg", product("e", 5, "esg", "digital"), 1, 5, "paid", true, true},
      {"corporate", product("c", 5, "corporate", "digital"), 1, 0, "pending_approval", false, false},
      {"no quantity", product("p", 0, "retail", "physical"), 0, 0, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = orders->place(bruno, c.product, c.quantity, "http://host");
    EXPECT_EQ(users->coins("b2b-user"), c.coinsAfter);
    if (c.status.empty()) {
      EXPECT_FALSE(outcome.order);
      EXPECT_EQ(outcome.refusal.status, 400);
      continue;
    }
    ASSERT_TRUE(outcome.order);
    const Json& order = *outcome.order;
    EXPECT_EQ(order["status"], c.status);
    EXPECT_EQ(order["items"][0]["quantity"], c.quantity);
    EXPECT_EQ(order["certificateIssued"], c.certificate);
    EXPECT_EQ(order.contains("fulfillmentDetails"), c.voucher);
    if (c.voucher) {
      const std::string address = order["fulfillmentDetails"]["activationUrl"];
      EXPECT_EQ(address, "http://host/ecommerce/activate/" + order["_id"].get<std::string>());
      EXPECT_FALSE(order["fulfillmentDetails"]["voucherCode"].get<std::string>().empty());
    }
    EXPECT_EQ(orders->find(order["_id"]), order);
    // A buyer's orders come newest first, so the one just placed is at the front.
    EXPECT_EQ(orders->ofBuyer("b2b-user").front(), order);
  }
  // The balance is 0 by now, so even a price of 1 is out of reach.
  const auto refused = orders->place(bruno, product("x", 1, "retail", "physical"), 1, "");
  EXPECT_EQ(refused.refusal.error, "Saldo insuficiente.");
}

TEST_F(ShopOrderStoreTest, ARejectedRewardGivesItsCoinsBack) {
  users->credit("b2b-user", 70);
  auto placed = orders->place(bruno, product("c", 40, "corporate", "digital"), 1, "");
  ASSERT_TRUE(placed.order);
  const std::string id = (*placed.order)["_id"];
  EXPECT_EQ(users->coins("b2b-user"), 60);
  struct Case {
    const char* company;
    std::string id;
    const char* status;
    int refusal;  // 0: done
  };
  // Only the third row changes the order. The first two are refused, for the status and for the
  // company, and must leave the request pending or the rejection after them could not succeed. The
  // fourth meets an order that is already decided.
  const Case cases[] = {
      {"company-acme", id, "paid", 400},
      {"company-chef", id, "rejected", 404},
      {"company-acme", id, "rejected", 0},
      {"company-acme", id, "approved", 409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.company) + " " + c.status);
    auto outcome = orders->moderate(c.company, c.id, c.status, Json("Sem estoque"));
    EXPECT_EQ(outcome.order.has_value(), c.refusal == 0);
    if (c.refusal) {
      EXPECT_EQ(outcome.refusal.status, c.refusal);
    }
  }
  // 100 - 40 + 40: the coins come back once, and the refused approval does not take them again.
  EXPECT_EQ(users->coins("b2b-user"), 100);
  EXPECT_EQ(orders->find(id).value()["rejectionReason"], "Sem estoque");
  // The seeded corporate request (Eva's) awaits approval; approving moves no coins.
  ASSERT_TRUE(orders->moderate("company-acme", "order-acme-000001", "approved", Json()).order);
  EXPECT_EQ(users->coins("b2b-user"), 100);
}

}  // namespace
}  // namespace quorlen::test
