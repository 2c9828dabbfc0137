/*
 * Shows the list of redeemed vouchers for scripted replies: empty, filled, incomplete and failed.
 * The provider reads the vouchers, and the view rebuilds its cards from the provider's state on
 * the main loop. A test therefore scripts the reply, awaits the fetch, and then lets the view
 * settle before reading its texts. One test also opens the shop from the empty list and checks
 * that closing it reads the vouchers again.
 */
#include "app/commerce/my_vouchers_view.h"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <nlohmann/json.hpp>

#include "app/account/profile_provider.h"
#include "app/core/locator/service_locator.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/navigation/navigator.h"
#include "tests/ui/shop/shop_sheet_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// Searches depth first, the widget itself before its children, and returns the first match or
// null. A button without the class is searched too, since a GTK button is also a container.
Gtk::Button* buttonWithClass(Gtk::Widget& widget, const char* cssClass) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    if (button->get_style_context()->has_class(cssClass)) return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children())
      if (Gtk::Button* found = buttonWithClass(*child, cssClass)) return found;
  }
  return nullptr;
}

class MyVouchersViewTest : public ShopSheetTest {
 protected:
  // Waits for the view's first content, as it is not relied on to be there right after the view is
  // shown.
  MyVouchersView& showView() {
    MyVouchersView& view = show(std::make_unique<MyVouchersView>());
    test::pumpUntil([&] { return view.content() != nullptr; });
    return view;
  }
  void fetchVouchers() { test::await(scope->get<ProfileProvider>().fetchMyVouchers()); }
  // The order matters: pending events run first so that a change can reach the view and mark a
  // rebuild. Checking rebuildPending() straight away could find nothing marked yet and return too
  // early.
  void settle(MyVouchersView& view) {
    test::pumpPending();
    test::pumpUntil([&] { return !view.rebuildPending(); });
  }
};

TEST_F(MyVouchersViewTest, TheInvitationOpensTheShopAndClosingItReadsTheVouchersOnce) {
  signIn();
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(200, Json::array()));
  fetchVouchers();
  MyVouchersView& view = showView();
  EXPECT_TRUE(shows(view, "Nenhum voucher resgatado"));
  Gtk::Button* store = buttonWithClass(view, "vouchers-store-button");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get_label(), "Loja Oficial");
  const std::size_t before = requestsTo("/ecommerce/my-vouchers");
  store->clicked();
  ASSERT_EQ(topPageName(), "CatalogScreen");
  backend.roundTrip();
  // Opening the shop must not read the vouchers; the round trip before this gives such a request
  // time to arrive.
  EXPECT_EQ(requestsTo("/ecommerce/my-vouchers"), before);
  backend.on("GET", "/ecommerce/my-vouchers",
             Reply::json(200, Json::array({Json{{"items", Json::array({Json{{"name", "Vale Livros"}}})}}})));
  shell->navigator().pop();
  ASSERT_TRUE(test::pumpUntil([&] { return shows(view, "Vale Livros"); }));
  // The new card proves one read. The extra round trip would let a second one arrive before the
  // count is compared.
  backend.roundTrip();
  EXPECT_EQ(requestsTo("/ecommerce/my-vouchers"), before + 1);
}

TEST_F(MyVouchersViewTest, CardsShowTheirVoucherInTheActiveLanguage) {
  signIn();
  // Three kinds of data: a certificate with a valid date, an item with no name and an empty date,
  // and a full voucher whose date cannot be parsed. They lead to "5/1/2025" (day before month), to
  // "Digital Reward" with "--", and to the date's raw text.
  const Json vouchers = Json::array({
      Json{{"items", Json::array({Json{{"name", "Plantio de Árvores"}}})},
           {"certificateIssued", true},
           {"createdAt", "2025-01-05T12:00:00Z"},
           {"fulfillmentDetails", {{"voucherCode", "ESG-1"}}}},
      Json{{"items", Json::array({Json::object()})}, {"createdAt", ""}},
      Json{{"items", Json::array({Json{{"name", "Livros"}}})},
           {"createdAt", "not a date"},
           {"fulfillmentDetails",
            {{"voucherCode", "LIV-9"}, {"voucherPin", "4821"}, {"activationUrl", "https://loja.example/ativar"}}}},
  });
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(200, vouchers));
  fetchVouchers();
  // Switched after the fetch and before the view is built, so the English texts come from the view
  // and not from the data.
  language->setLocale(Locale("en"));
  MyVouchersView& view = showView();
  settle(view);
  const auto texts = textsIn(view);
  for (const char* expected :
       {"Impacto Gerado 🌱", "RECIBO DE IMPACTO ESG", "Redeemed on: 5/1/2025", "ESG-1", "Digital Reward", "DELIVERED",
        "Redeemed on: --", "ACTIVATION CODE", "Redeemed on: not a date", "4821"}) {
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), expected) != texts.end()) << expected;
  }
  // One link button, for the one voucher with an address.
  Gtk::Button* redeem = buttonWithClass(view, "voucher-redeem");
  ASSERT_NE(redeem, nullptr);
  EXPECT_EQ(redeem->get_label(), "REDEEM NOW");
  redeem->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !launcher->launched().empty(); }));
  EXPECT_EQ(launcher->launched().back(), "https://loja.example/ativar");

  // The card without details copies an empty code and still says so.
  sl().get<services::ClipboardService>()->setText("antes");
  std::vector<Gtk::Button*> copies;
  // A std::function, because the lambda has to call itself by name. It visits the widgets in tree
  // order, so copies[1] belongs to the second voucher, the one without details.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_style_context()->has_class("voucher-copy"))
      copies.push_back(b);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) collect(*child);
  };
  collect(view);
  ASSERT_EQ(copies.size(), 3u);
  copies[1]->clicked();
  EXPECT_EQ(shell->messenger().currentText(), "Code copied to clipboard!");
  // The fallback "?" tells a clipboard without text from one that holds the empty code.
  EXPECT_EQ(test::await(sl().get<services::ClipboardService>()->getText()).value_or("?"), "");
}

// A failed first read shows its own message and not the invitation to the shop, which would
// wrongly tell the user that nothing was redeemed.
TEST_F(MyVouchersViewTest, AFailedLoadIsNotNothingRedeemed) {
  signIn();
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(500, Json::object()));
  fetchVouchers();
  MyVouchersView& view = showView();
  EXPECT_TRUE(shows(view, "Não foi possível carregar. Atualize para tentar novamente."));
  EXPECT_FALSE(shows(view, "Nenhum voucher resgatado"));
  EXPECT_EQ(buttonWithClass(view, "vouchers-store-button"), nullptr);

  // Cards already shown stay when a later read fails.
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(200, Json::array({Json{{"items", Json::array()}}})));
  fetchVouchers();
  settle(view);
  backend.on("GET", "/ecommerce/my-vouchers", Reply::json(500, Json::object()));
  fetchVouchers();
  settle(view);
  // The voucher's empty item list still gives a card, under the fallback name. That card stays
  // after the failed read, and the error text does not take its place.
  EXPECT_TRUE(shows(view, "Recompensa Digital"));
  EXPECT_FALSE(shows(view, "Não foi possível carregar. Atualize para tentar novamente."));
}

}  // namespace
}  // namespace quorlen::app
