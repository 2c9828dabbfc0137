/*
 * Connects the shop's UI tests to the test backend and lets them steer two coin balances
 * separately: the one the backend stores and the copy in the signed-in user object. The backend
 * balance is written first and the profile refreshed afterwards, so skipping the refresh leaves
 * the app's copy stale. Other helpers measure a laid-out card and filter the requests the backend
 * recorded.
 */
#include "tests/ui/shop/shop_sheet_fixture.h"

#include <gtest/gtest.h>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "tests/backend/demo_user_store.h"
#include "tests/backend/sample_data_shop.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

ShopSheetTest::ShopSheetTest() {
  test::installShopSampleData(backend);
  sl().registerInstance<services::UrlLauncher>(launcher);
}

void ShopSheetTest::setBackendCoins(std::int64_t coins) {
  auto users = test::DemoUserStore::of(backend);
  auto auth = sl().get<services::AuthService>();
  // A failed ASSERT returns from this helper only; the caller carries on.
  ASSERT_TRUE(users && auth->currentUser());
  const std::string id = auth->currentUser()->id();
  const std::int64_t now = users->coins(id).value_or(0);
  // Moves the balance by the difference: from 30 to 50 credits 20, and an equal balance makes no
  // call.
  if (coins > now) users->credit(id, coins - now);
  if (coins < now) users->debit(id, now - coins);
}

void ShopSheetTest::setCoins(std::int64_t coins) {
  setBackendCoins(coins);
  test::await(sl().get<services::AuthService>()->refreshProfile());
  ASSERT_EQ(appCoins(), coins);
}

std::int64_t ShopSheetTest::appCoins() const {
  auto auth = sl().get<services::AuthService>();
  // -1 means nobody is signed in, which keeps it apart from an empty balance.
  return auth->currentUser() ? auth->currentUser()->coins() : -1;
}

ui::OverlayHost& ShopSheetTest::host() { return *shell; }

void ShopSheetTest::expectContentInside(Gtk::Box& card, int clearance) {
  // Positions mean nothing until GTK has allocated the card.
  ASSERT_TRUE(test::pumpUntil([&] { return card.get_allocated_width() > 1; }));
  for (Gtk::Widget* part : card.get_children()) {
    if (!part->get_visible()) continue;
    int x = 0, y = 0;
    ASSERT_TRUE(part->translate_coordinates(card, 0, 0, x, y));
    SCOPED_TRACE(G_OBJECT_TYPE_NAME(part->gobj()));
    EXPECT_GE(x, clearance);
    EXPECT_GE(y, clearance);
    // With a card 300 wide and a clearance of 16, a part may end at 284 at most.
    EXPECT_LE(x + part->get_allocated_width(), card.get_allocated_width() - clearance);
    EXPECT_LE(y + part->get_allocated_height(), card.get_allocated_height() - clearance);
  }
}

std::vector<test::RecordedRequest> ShopSheetTest::requestsFor(const std::string& method,
                                                              const std::string& path) const {
  std::vector<test::RecordedRequest> out;
  for (auto& r : backend.requests()) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

}  // namespace quorlen::app
