/*
 * Runs the shop's catalog screen against a test backend and checks its pages, product cards, coin
 * badge and the checkout opened from a card. Enabled categories come from the signed-in tenant's
 * configuration, so tests set them after signing in and before opening the screen. Products load
 * asynchronously, which is why the helpers pump the main loop before anything is read. Several
 * tests also count requests, to show that changing tabs or closing the checkout does not load the
 * products again.
 */
#include "app/commerce/catalog_screen.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commerce/catalog_product_card.h"
#include "app/commerce/catalog_product_grid.h"
#include "app/commerce/checkout_sheet.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/backend/sample_data_shop.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// Depth-first search that tests the widget itself before its children and returns the first match,
// or null for a null widget or no match.
template <typename T>
T* findIn(Gtk::Widget* widget) {
  if (!widget) return nullptr;
  if (auto* found = dynamic_cast<T*>(widget)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (T* found = findIn<T>(child)) return found;
  }
  return nullptr;
}

class CatalogScreenTest : public DashboardTest {
 protected:
  CatalogScreenTest() { test::installShopSampleData(backend); }

  // The signed-in tenant's reward categories, as discovery would send them.
  void enableCategories(std::vector<std::string> categories) {
    auto& auth = *sl().get<services::AuthService>();
    // Works on a copy of the current fields and publishes a whole new AppConfig, so every setting
    // other than the categories keeps its value.
    AppConfig::Fields fields = auth.configNotifier().value().fields();
    fields.enabledRewardCategories = std::move(categories);
    auth.configNotifier().setValue(AppConfig(fields));
  }

  // The reference is good only until the screen is popped from the navigator. The wait's result is
  // not checked, so a screen stuck in Loading shows up in the caller's state assertion.
  CatalogScreen& openCatalog() {
    CatalogScreen& screen = show(std::make_unique<CatalogScreen>());
    test::pumpUntil([&] { return screen.state() != CatalogScreen::State::Loading; });
    return screen;
  }

  // The product names of one page, in order.
  static std::vector<std::string> namesOn(CatalogScreen& screen, std::size_t page) {
    std::vector<std::string> names;
    CatalogProductGrid* grid = screen.page(page);
    // A missing page and a grid that never gets cards both give an empty list, so callers check
    // the size or the names before indexing into cards.
    if (!grid) return names;
    test::pumpUntil([&] { return !grid->cards().empty(); });
    for (const auto& card : grid->cards()) names.push_back(card->nameLabel().get_text());
    return names;
  }
};

TEST_F(CatalogScreenTest, PagesFollowTheEnabledCategories) {
  signIn();
  struct Case {
    std::vector<std::string> enabled;
    std::vector<std::string> pages;
    bool tabs;
  };
  // With nothing enabled the screen falls back to the retail page. Tabs appear from two categories
  // up: {"esg"} gives one page and no tabs, {"corporate", "gifts"} gives two pages with tabs.
  const Case cases[] = {
      {{"retail", "corporate", "esg"}, {"retail", "corporate", "esg"}, true},
      {{"esg"}, {"esg"}, false},
      {{}, {"retail"}, false},
      {{"corporate", "gifts"}, {"corporate", "gifts"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages.front());
    enableCategories(c.enabled);
    CatalogScreen& screen = openCatalog();
    ASSERT_EQ(screen.state(), CatalogScreen::State::Products);
    EXPECT_EQ(screen.categories(), c.pages);
    EXPECT_EQ(screen.tabs() != nullptr, c.tabs);
    if (screen.tabs()) {
      std::vector<std::string> labels;
      for (int i = 0; i < screen.tabs()->get_n_pages(); ++i)
        labels.push_back(screen.tabs()->get_tab_label_text(*screen.tabs()->get_nth_page(i)));
      if (c.pages.front() == "retail") {
        EXPECT_EQ(labels, (std::vector<std::string>{"Parceiros", "Corporativo", "Causas Sociais"}));
      }
      // A key the label table lacks is its own label.
      if (c.pages.back() == "gifts") {
        EXPECT_EQ(labels.back(), "gifts");
      }
    }
    // Removes this case's screen, so the next pass builds a new one from the next category list;
    // screen must not be used after this.
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(CatalogScreenTest, CardsShowBadgesPricesAndButtonsByKind) {
  signIn();
  enableCategories({"retail", "corporate", "esg"});
  CatalogScreen& screen = openCatalog();
  // Products without a category are partner products; the reply's order is kept.
  EXPECT_EQ(namesOn(screen, 0), (std::vector<std::string>{"Vale-presente Livraria 50", "Fone de Ouvido Bluetooth",
                                                          "Curso de Idiomas (1 ano)"}));
  auto& retail = screen.page(0)->cards();
  EXPECT_EQ(retail[0]->badgeLabel()->get_text(), "⚡ ENTREGA INSTANTÂNEA");
  EXPECT_EQ(retail[1]->badgeLabel(), nullptr);
  EXPECT_EQ(retail[1]->buyButton().get_label(), "Comprar");
  // Whole prices sent as real numbers (25.0, 1200.0) read as whole coins.
  EXPECT_EQ(retail[0]->priceLabel().get_text(), "25 Moedas");
  EXPECT_EQ(retail[1]->priceLabel().get_text(), "1200 Moedas");

  // The page is selected before its cards are read, and namesOn then pumps until the grid has
  // filled.
  screen.tabs()->set_current_page(1);
  ASSERT_EQ(namesOn(screen, 1).size(), 1u);
  auto& corporate = screen.page(1)->cards();
  EXPECT_EQ(corporate[0]->badgeLabel()->get_text(), "🏢 BENEFÍCIO");
  EXPECT_EQ(corporate[0]->buyButton().get_label(), "Solicitar");
  // No picture: the setting's placeholder (empty here), never a request.
  EXPECT_EQ(corporate[0]->imageUrl(), "");

  screen.tabs()->set_current_page(2);
  ASSERT_EQ(namesOn(screen, 2).size(), 1u);
  auto& esg = screen.page(2)->cards();
  EXPECT_EQ(esg[0]->badgeLabel()->get_text(), "🌱 ESG / DOAÇÃO");
  EXPECT_EQ(esg[0]->organisationLabel()->get_text(), "ONG: Instituto Mata Viva");
  // The price as the reply wrote it.
  EXPECT_EQ(esg[0]->priceLabel().get_text(), "299.9 Moedas");
  EXPECT_EQ(esg[0]->buyButton().get_label(), "Apoiar Causa");
  // Three pages were shown from a single reply; switching tabs sends no further request.
  EXPECT_EQ(requestsTo("/ecommerce/products"), 1u);
}

TEST_F(CatalogScreenTest, RepliesWithoutProductsOrWithFailuresSayWhatHappened) {
  signIn();
  enableCategories({"esg"});
  struct Case {
    const char* name;
    Reply reply;
    CatalogScreen::State state;
    std::string text;
  };
  // The first product has no category and so counts as a partner product: the esg page is empty,
  // yet the state is Products because the reply did hold an item. Only an empty array gives Empty.
  // An object with status 200 fails just like a 500, since a list is expected.
  const Case cases[] = {
      {"no esg product", Reply::json(200, Json::array({{{"_id", "a"}, {"name", "A"}, {"price", 1}}})),
       CatalogScreen::State::Products, "Nenhum item nesta categoria."},
      {"empty list", Reply::json(200, Json::array()), CatalogScreen::State::Empty, "Nenhum produto encontrado."},
      {"500", Reply::json(500, Json::object()), CatalogScreen::State::Failed, "Erro ao carregar catálogo"},
      {"object", Reply::json(200, Json::object()), CatalogScreen::State::Failed, "Erro ao carregar catálogo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the screen opens, because opening it is what requests the products.
    backend.on("GET", "/ecommerce/products", c.reply);
    CatalogScreen& screen = openCatalog();
    EXPECT_EQ(screen.state(), c.state);
    EXPECT_TRUE(shows(screen, c.text));
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(CatalogScreenTest, ABuyButtonOpensTheCheckoutAndItsCloseRefreshesOnlyTheBadge) {
  signIn();
  enableCategories({"retail"});
  auto& auth = *sl().get<services::AuthService>();
  CatalogScreen& screen = openCatalog();
  const std::string before = screen.coinLabel().get_text();
  EXPECT_EQ(before, std::to_string(auth.currentUser()->coins()));
  ASSERT_FALSE(namesOn(screen, 0).empty());
  screen.page(0)->cards()[0]->buyButton().clicked();
  ui::OverlayHost* host = ui::OverlayHost::of(screen);
  CheckoutSheet* sheet = nullptr;
  // The sheet is searched for inside the overlay's top content on every pass, and the predicate's
  // assignment leaves it in sheet for the check below.
  ASSERT_TRUE(test::pumpUntil([&] { return (sheet = findIn<CheckoutSheet>(host->topContent())) != nullptr; }));
  EXPECT_EQ(sheet->product()["_id"], "acme-p1");

  // The balance changes while the sheet is open (a checkout refreshes the user).
  http::Request recharge("POST", backend.baseUrl() + "/auth/recharge");
  // The recharge goes through a separate client with the user's own token, so the balance changes
  // on the backend while the app still holds the old one.
  recharge.addHeader("Authorization", "Bearer " + auth.getToken().value_or(""));
  recharge.setJson(Json{{"amount", 7}});
  http::Client client;
  auto sending = client.send(std::move(recharge));
  ASSERT_EQ(test::await(sending).status(), 200);
  // Brings the new balance into currentUser, from which the expected badge text is taken.
  auto refreshing = auth.refreshProfile();
  test::await(refreshing);
  const std::string after = std::to_string(auth.currentUser()->coins());
  // Without a real change the two badge checks that follow would prove nothing.
  ASSERT_NE(after, before);
  // The user is already refreshed, but the badge keeps the old number while the sheet is open;
  // dismissing the sheet is what updates it.
  EXPECT_EQ(screen.coinLabel().get_text(), before);
  host->dismissTop();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.coinLabel().get_text() == after; }));
  EXPECT_EQ(requestsTo("/ecommerce/products"), 1u);
}

TEST_F(CatalogScreenTest, SignedOutTheBadgeReadsZero) {
  // No signIn comes first, so there is no user whose coins could be shown.
  CatalogScreen& screen = openCatalog();
  EXPECT_EQ(screen.coinLabel().get_text(), "0");
  EXPECT_EQ(screen.titleLabel().get_text(), "Loja Oficial");
}

}  // namespace
}  // namespace quorlen::app
