#include "tests/ui/shop/shop_sheet_fixture.h"

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "tests/backend/demo_user_store.h"
#include "tests/backend/sample_data_shop.h"

namespace quorlen::app {

ShopSheetTest::ShopSheetTest() {
  test::installShopSampleData(backend);
  sl().registerInstance<services::UrlLauncher>(launcher);
}

void ShopSheetTest::setBackendCoins(std::int64_t coins) {
  auto users = test::DemoUserStore::of(backend);
  auto auth = sl().get<services::AuthService>();
  ASSERT_TRUE(users && auth->currentUser());
  const std::string id = auth->currentUser()->id();
  const std::int64_t now = users->coins(id).value_or(0);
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
  return auth->currentUser() ? auth->currentUser()->coins() : -1;
}

ui::OverlayHost& ShopSheetTest::host() { return *shell; }

std::vector<test::RecordedRequest> ShopSheetTest::requestsFor(const std::string& method,
                                                              const std::string& path) const {
  std::vector<test::RecordedRequest> out;
  for (auto& r : backend.requests()) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

}  // namespace quorlen::app
