/*
 * Drives the sales, catalogue and combined commerce tabs against a scripted backend, and checks
 * the money formatter on its own. The widget tests set replies on `backend`, await a provider
 * fetch, show a tab and pump the main loop until the awaited widget is there, then compare texts.
 * A reply has to be set before the fetch that reads it, and setting the same path again changes
 * what later fetches get. The provider keeps what it read for as long as the session lasts, so
 * figures can carry over from one shown tab to the next.
 */
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "app/commerce/add_product_dialog.h"
#include "app/commerce/brl_money.h"
#include "app/commerce/catalog_tab.h"
#include "app/commerce/sales_tab.h"
#include "app/commerce/unified_commerce_tab.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::ordered_json;

class CommerceTabsTest : public ConsoleTest {
 protected:
  CommerceTabsTest() { signIn(kManager); }

  // A fresh session: the console state back at its start.
  void restartSession() {
    // The logout is awaited before the new sign-in, so that the two cannot overlap.
    test::await(sl().get<services::AuthService>()->logout());
    signIn(kManager);
  }

  // Searches depth first, the widget itself before its children, and returns the first label whose
  // whole text equals `text`, or null.
  static Gtk::Label* labelWithText(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) return label;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (Gtk::Label* found = labelWithText(*child, text)) return found;
      }
    }
    return nullptr;
  }

  // The texts of the list's row `index`, once it exists.
  std::vector<std::string> rowTexts(ui::VirtualList& list, std::size_t index) {
    // An EXPECT, since a function that returns a value cannot use ASSERT. A row that never appears
    // gives an empty vector, so the caller's comparison fails instead of a null row being read.
    EXPECT_TRUE(test::pumpUntil([&] { return list.rowAt(index) != nullptr; })) << "row " << index;
    Gtk::Widget* row = list.rowAt(index);
    return row ? textsIn(*row) : std::vector<std::string>{};
  }
};

// Compares whole texts, not parts: "Itens: 2" is not found in a row that says "Itens: 20".
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(BrlMoneyTest, GroupsThousandsWithTwoDecimalsWhateverTheLocale) {
  // The edges are rounding and signs: 0.005 rounds up to a cent, 999.999 carries into a new
  // thousands group, 1234567.891 needs two separators, the minus goes before the currency sign,
  // and NAN reads as zero.
  const std::vector<std::pair<double, std::string>> cases = {
      {1234.5, "R$ 1.234,50"}, {49.9, "R$ 49,90"},       {0, "R$ 0,00"},
      {0.005, "R$ 0,01"},      {999.999, "R$ 1.000,00"}, {1234567.891, "R$ 1.234.567,89"},
      {-5, "-R$ 5,00"},        {NAN, "R$ 0,00"},
  };
  for (const char* locale : {"C", "fr_FR.UTF-8", "pt_BR.UTF-8"}) {
    SCOPED_TRACE(locale);
    // French and Brazilian locales print a decimal comma where "C" prints a point, so a formatter
    // leaning on the C library's locale would give different texts here. A locale that is not
    // installed leaves the previous one in force.
    std::setlocale(LC_ALL, locale);
    for (const auto& [amount, shown] : cases) EXPECT_EQ(BrlMoney::format(amount), shown) << amount;
  }
  // The locale belongs to the whole process, so it must not stay changed for the tests that run
  // afterwards.
  std::setlocale(LC_ALL, "C");
}

// The count is taken from `orderCount`, not from the length of the order list: an empty list with
// a reported 5 shows "5". A key missing from a good reply reads as zero, while a failed statistics
// read shows a dash, so that it cannot be taken for a real zero.
TEST_F(CommerceTabsTest, SalesHeaderComesFromTheStatisticsAndAFailedReadIsNoZero) {
  struct Case {
    const char* name;
    std::optional<Reply> orders;  // none: nothing read yet
    // Must be set whenever `orders` is, because the loop tests only `orders` before it
    // dereferences both.
    std::optional<Reply> stats;
    std::string count;
    std::string revenue;
    std::string message;
    bool retry;
  };
  const std::string noSales = "Nenhuma venda registrada.";
  const std::string failed = "Não foi possível carregar. Atualize para tentar novamente.";
  const std::vector<Case> cases = {
      {"before any read", std::nullopt, std::nullopt, "0", "R$ 0,00", noSales, false},
      {"five orders reported, none listed", Reply::json(200, Json::array()),
       Reply::json(200, Json{{"orderCount", 5}, {"totalRevenue", 1234.5}}), "5", "R$ 1.234,50", noSales, false},
      {"statistics without keys", Reply::json(200, Json::array()), Reply::json(200, Json::object()), "0", "R$ 0,00",
       noSales, false},
      {"statistics failed", Reply::json(200, Json::array()), Reply::json(500, Json::object()), "—", "—", failed, true},
      // The statistics are read all the same.
      {"orders failed", Reply::json(503, Json::object()), Reply::json(200, Json{{"orderCount", 7}}), "7", "R$ 0,00",
       failed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new session the figures read in one case would still be held in the next, and the
    // "—" expected after a failed read would not show.
    restartSession();
    if (c.orders) {
      backend.on("GET", "/ecommerce/admin/orders", *c.orders);
      backend.on("GET", "/ecommerce/admin/stats", *c.stats);
      test::await(provider().fetchSalesData());
    }
    SalesTab& tab = show(std::make_unique<SalesTab>());
    ASSERT_TRUE(test::pumpUntil([&] { return !tab.orderCountText().empty(); }));
    EXPECT_EQ(tab.orderCountText(), c.count);
    EXPECT_EQ(tab.revenueText(), c.revenue);
    EXPECT_EQ(tab.messageText(), c.message);
    // Null in all the cases, as the orders are either unread, empty or failed; a list exists only
    // once there is a row to show.
    EXPECT_EQ(tab.list(), nullptr);
    // An ASSERT, because the retry branch below dereferences the button.
    ASSERT_EQ(tab.retryButton() != nullptr, c.retry);
    if (c.retry) {
      // The retry runs the sales read again; its success replaces the failure line.
      backend.on("GET", "/ecommerce/admin/orders", Reply::json(200, Json::array({Json{{"_id", "abc123456"}}})));
      backend.on("GET", "/ecommerce/admin/stats", Reply::json(200, Json{{"orderCount", 1}}));
      // Taken after the case's own fetch, so that the check below counts only the read started by
      // the click.
      const size_t before = requestsTo("GET", "/ecommerce/admin/orders");
      tab.retryButton()->clicked();
      ASSERT_TRUE(test::pumpUntil([&] { return tab.list() != nullptr; }));
      EXPECT_EQ(requestsTo("GET", "/ecommerce/admin/orders"), before + 1);
      EXPECT_EQ(tab.orderCountText(), "1");
      EXPECT_EQ(tab.retryButton(), nullptr);
    }
    // Takes this case's tab off the navigator, and the pump lets that finish before the next case
    // shows its own.
    shell->navigator().pop();
    test::pumpPending();
  }
}

// A failed reload keeps the rows and the figures read before, and says it
// failed above them.
TEST_F(CommerceTabsTest, OrderRowsAndFiguresStayWhenALaterReadFails) {
  backend.on("GET", "/ecommerce/admin/orders", Reply::json(200, Json::array({Json{{"_id", "order-1"}}})));
  backend.on("GET", "/ecommerce/admin/stats", Reply::json(200, Json{{"orderCount", 1}, {"totalRevenue", 10}}));
  test::await(provider().fetchSalesData());
  SalesTab& tab = show(std::make_unique<SalesTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return tab.list() && tab.list()->rowAt(0); }));
  EXPECT_EQ(tab.retryButton(), nullptr);
  // Both reads now fail, so neither the rows nor the figures can come from a fresh reply.
  backend.on("GET", "/ecommerce/admin/orders", Reply::json(500, Json::object()));
  backend.on("GET", "/ecommerce/admin/stats", Reply::json(502, Json::object()));
  test::await(provider().fetchSalesData());
  // The retry button marks the moment the failure has reached the view; checking earlier would
  // only see the state from the first read.
  ASSERT_TRUE(test::pumpUntil([&] { return tab.retryButton() != nullptr; }));
  EXPECT_EQ(tab.messageText(), "Não foi possível carregar. Atualize para tentar novamente.");
  // With nothing read before, a failed statistics read shows a dash; here the earlier 1 and R$
  // 10,00 are kept instead.
  EXPECT_EQ(tab.orderCountText(), "1");
  EXPECT_EQ(tab.revenueText(), "R$ 10,00");
  ASSERT_NE(tab.list(), nullptr);
  EXPECT_EQ(tab.list()->rowCount(), 1u);
}

TEST_F(CommerceTabsTest, OrderCardsShowNumberStatusItemsDateAndTotal) {
  // Dates are shown in local time, so the zone is pinned: 17:05 UTC is 14:05 in São Paulo, three
  // hours behind. `tzset` makes the C library take up the new value.
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  const Json orders = Json::array({
      Json{{"_id", "64f0a1b2c3d4e5"},
           {"status", "paid"},
           {"items", Json::array({Json::object(), Json::object()})},
           {"createdAt", "2025-03-07T17:05:00Z"},
           {"totalAmount", 1234.5}},
      Json{{"_id", "ab"}, {"status", "Paid"}, {"items", Json::array()}, {"createdAt", "ontem"}},
      Json{{"_id", "zz-000009"}, {"status", "pending"}, {"items", Json::array({Json::object()})}},
  });
  backend.on("GET", "/ecommerce/admin/orders", Reply::json(200, orders));
  backend.on("GET", "/ecommerce/admin/stats", Reply::json(200, Json{{"orderCount", 3}, {"totalRevenue", 1234.5}}));
  test::await(provider().fetchSalesData());
  SalesTab& tab = show(std::make_unique<SalesTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return tab.list() != nullptr; }));
  ui::VirtualList& list = *tab.list();

  struct Row {
    std::vector<std::string> texts;
    const char* chip;
    bool green;
  };
  // The number is the last six characters of the id in capitals: "64f0a1b2c3d4e5" gives C3D4E5,
  // and the shorter "ab" is used whole. A date that cannot be parsed is shown as it came, a
  // missing one as "--", and a missing total as zero. "Paid" reads PAID like "paid" but is not
  // green, since the colour depends on the exact status.
  const std::vector<Row> rows = {
      {{"Pedido: #C3D4E5", "PAID", "Itens: 2", "Data: 07/03 14:05", "R$ 1.234,50"}, "PAID", true},
      {{"Pedido: #AB", "PAID", "Itens: 0", "Data: ontem", "R$ 0,00"}, "PAID", false},
      {{"Pedido: #000009", "PENDING", "Itens: 1", "Data: --", "R$ 0,00"}, "PENDING", false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rowTexts(list, i), rows[i].texts);
    Gtk::Label* chip = labelWithText(*list.rowAt(i), rows[i].chip);
    ASSERT_NE(chip, nullptr);
    // Asks for the colour in the label's current state, because a style may differ from one state
    // to another.
    const Gdk::RGBA colour = chip->get_style_context()->get_color(chip->get_state_flags());
    // Green for "paid" only, amber otherwise, each in its ink (the colour
    // pulled toward the scheme's text, so that it reads on the card).
    const double red = colour.get_red(), green = colour.get_green(), blue = colour.get_blue();
    // The channels are compared by margins rather than exact values, so a shade may shift as long
    // as green leads, or red leads and blue trails.
    if (rows[i].green) {
      EXPECT_GT(green, red + 0.1);
      EXPECT_GT(green, blue + 0.1);
    } else {
      EXPECT_GT(red, green + 0.05);
      EXPECT_GT(green, blue + 0.1);
    }
  }

  for (const auto& [locale, prefix, items] :
       std::vector<std::tuple<const char*, const char*, const char*>>{{"en", "Order: #C3D4E5", "Items: 2"},
                                                                      {"fr", "Commande : #C3D4E5", "Articles : 2"},
                                                                      {"es", "Pedido: #C3D4E5", "Artículos: 2"}}) {
    SCOPED_TRACE(locale);
    language->setLocale(Locale(locale));
    // The list is asked for afresh on each check rather than through `list` above, so the wait
    // holds even if the language change replaces it. No new fetch is made: the texts must change
    // from the orders already held.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return tab.list() && tab.list()->rowAt(0) && contains(textsIn(*tab.list()->rowAt(0)), prefix); }));
    EXPECT_TRUE(contains(textsIn(*tab.list()->rowAt(0)), items));
  }
}

TEST_F(CommerceTabsTest, LongSalesListRealisesOnlyAScreenfulWhileScrolling) {
  Json orders = Json::array();
  for (int i = 0; i < 300; ++i) {
    // Starting at 100000 keeps the last six characters of the ids distinct, so row 299 can be
    // recognised by "#100299".
    orders.push_back(Json{{"_id", "order-" + std::to_string(100000 + i)}, {"status", "paid"}, {"totalAmount", i}});
  }
  backend.on("GET", "/ecommerce/admin/orders", Reply::json(200, orders));
  test::await(provider().fetchSalesData());
  SalesTab& tab = show(std::make_unique<SalesTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return tab.list() && tab.list()->rowAt(0); }));
  ui::VirtualList& list = *tab.list();
  EXPECT_EQ(list.rowCount(), 300u);
  EXPECT_LT(list.realisedRowCount(), 30u);
  list.scrollToRow(299);
  ASSERT_TRUE(test::pumpUntil([&] { return list.rowAt(299) != nullptr; }));
  // The bound must hold after the jump too: reaching the last row may not realise the rows in
  // between.
  EXPECT_LT(list.realisedRowCount(), 30u);
  EXPECT_TRUE(contains(textsIn(*list.rowAt(299)), "Pedido: #100299"));
}

TEST_F(CommerceTabsTest, CatalogCountsItemsAndDistinctTagsAndShowsCards) {
  struct Case {
    const char* name;
    Json products;
    std::string items;
    std::string tags;
  };
  const Json gold = Json{{"name", "Relógio"}, {"tags", Json::array({"gold", "watch"})}, {"price", 49.9}};
  const Json goldOnly = Json{{"tags", Json::array({"gold"})}};
  const Json capital = Json{{"name", "Anel"}, {"tags", Json::array({"Gold"})}, {"price", 10}};
  // Tags are compared exactly. The first two products share "gold" and add "watch", giving 2;
  // "Gold" then counts as a third. In the last case the number and the null add nothing, which
  // leaves 1.
  const std::vector<Case> cases = {
      {"two products", Json::array({gold, goldOnly}), "2", "2"},
      {"case matters", Json::array({gold, goldOnly, capital}), "3", "3"},
      {"no tags and odd tags", Json::array({Json::object(), Json{{"tags", Json::array({" gold", 7, nullptr})}}}), "2",
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/ecommerce/products", Reply::json(200, c.products));
    // A successful fetch replaces the products held, so these cases need no new session.
    test::await(provider().fetchCatalog());
    CatalogTab& tab = show(std::make_unique<CatalogTab>());
    ASSERT_TRUE(test::pumpUntil([&] { return tab.list() != nullptr; }));
    EXPECT_EQ(tab.itemCountText(), c.items);
    EXPECT_EQ(tab.tagCountText(), c.tags);
    shell->navigator().pop();
    test::pumpPending();
  }

  backend.on("GET", "/ecommerce/products", Reply::json(200, Json::array({gold, goldOnly})));
  test::await(provider().fetchCatalog());
  CatalogTab& tab = show(std::make_unique<CatalogTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return tab.list() != nullptr; }));
  EXPECT_EQ(rowTexts(*tab.list(), 0), (std::vector<std::string>{"Relógio", "gold, watch", "R$ 49,90"}));
  EXPECT_EQ(rowTexts(*tab.list(), 1), (std::vector<std::string>{"Sem nome", "gold", "R$ 0,00"}));
  language->setLocale(Locale("fr"));
  ASSERT_TRUE(test::pumpUntil(
      [&] { return tab.list() && tab.list()->rowAt(1) && contains(textsIn(*tab.list()->rowAt(1)), "Sans nom"); }));
}

TEST_F(CommerceTabsTest, CatalogSaysEmptyOrFailedAndRetries) {
  // Shown before the test fetches anything: the tab must say it is empty, not that it failed.
  CatalogTab& tab = show(std::make_unique<CatalogTab>());
  ASSERT_TRUE(test::pumpUntil([&] { return !tab.messageText().empty(); }));
  EXPECT_EQ(tab.messageText(), "Nenhum produto cadastrado.");
  EXPECT_EQ(tab.itemCountText(), "0");
  EXPECT_EQ(tab.retryButton(), nullptr);

  backend.on("GET", "/ecommerce/products", Reply::json(500, Json::object()));
  // The fetch runs on the provider, not through the tab, so the failure line appears only if the
  // open tab follows the provider's changes.
  test::await(provider().fetchCatalog());
  ASSERT_TRUE(test::pumpUntil([&] { return tab.retryButton() != nullptr; }));
  EXPECT_EQ(tab.messageText(), "Não foi possível carregar. Atualize para tentar novamente.");
  backend.on("GET", "/ecommerce/products", Reply::json(200, Json::array({Json{{"name", "Faca"}}})));
  tab.retryButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return tab.list() != nullptr; }));
  EXPECT_EQ(tab.itemCountText(), "1");
}

TEST_F(CommerceTabsTest, TheAddButtonFollowsTheSubTabAndOnlyASaveReloadsTheCatalog) {
  backend.on("GET", "/ecommerce/products", Reply::json(200, Json::array({Json{{"name", "Faca"}, {"price", 45}}})));
  test::await(provider().fetchCatalog());
  UnifiedCommerceTab& tab = show(std::make_unique<UnifiedCommerceTab>());
  test::pumpPending();
  EXPECT_EQ(tab.tabLabel(0), "VENDAS");
  EXPECT_EQ(tab.tabLabel(1), "CATÁLOGO");
  EXPECT_EQ(tab.addButton(), nullptr);
  tab.selectTab(1);
  ASSERT_NE(tab.addButton(), nullptr);
  EXPECT_EQ(tab.addButton()->get_accessible()->get_name(), "Adicionar Produto");
  // The catalogue was filled while its page was hidden: its rows show with it.
  ASSERT_NE(tab.catalog().list(), nullptr);
  // The empty text in the middle is the tag line, which stays in the card even when a product has
  // no tags.
  EXPECT_EQ(rowTexts(*tab.catalog().list(), 0), (std::vector<std::string>{"Faca", "", "R$ 45,00"}));

  // Returns null when no dialog comes up, so callers assert on the result. Other content on top of
  // the overlay host fails the cast, and the wait goes on.
  auto openDialog = [&]() -> AddProductDialog* {
    tab.addButton()->clicked();
    AddProductDialog* dialog = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(tab);
      dialog = host ? dynamic_cast<AddProductDialog*>(host->topContent()) : nullptr;
      return dialog != nullptr;
    }));
    return dialog;
  };
  const size_t before = requestsTo("GET", "/ecommerce/products");
  AddProductDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->cancelButton().clicked();
  // A request that must not happen cannot be waited for. The first round trip and the pump give a
  // reload time to start, and the second gives it time to reach the backend before the count.
  backend.roundTrip();
  test::pumpPending();
  backend.roundTrip();
  EXPECT_EQ(requestsTo("GET", "/ecommerce/products"), before);

  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // Ends the dialog as saved without filling in its form, so only the tab's reaction is tested.
  dialog->finish(true);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/ecommerce/products") == before + 1; }));

  tab.selectTab(0);
  EXPECT_EQ(tab.addButton(), nullptr);
  language->setLocale(Locale("fr"));
  ASSERT_TRUE(test::pumpUntil([&] { return tab.tabLabel(0) == "VENTES"; }));
  EXPECT_EQ(tab.tabLabel(1), "CATALOGUE");

  // The tab goes while the dialog is open: a later save reloads nothing.
  tab.selectTab(1);
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // The dialog is used again after this pop, so the test counts on the overlay outliving the page
  // that opened it.
  shell->navigator().pop();
  test::pumpPending();
  dialog->finish(true);
  backend.roundTrip();
  test::pumpPending();
  backend.roundTrip();
  EXPECT_EQ(requestsTo("GET", "/ecommerce/products"), before + 1);
}

}  // namespace
}  // namespace quorlen::app
