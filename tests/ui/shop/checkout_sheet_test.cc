/*
 * Takes a product through the checkout sheet, sends the confirmed order to a scripted backend and
 * reads the success dialog built from the reply. The tests click real widgets, then compare
 * labels, recorded requests and the app's coins. They share the fixture's backend, window,
 * messenger and launcher, and slot, which holds the result of the widget last opened through
 * present(). Where the balance matters, sign-in and coins come before the sheet opens. A click's
 * work may finish on the main loop, so the tests pump it until the effect shows before they rely
 * on it.
 */
#include "app/commerce/checkout_sheet.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <nlohmann/json.hpp>

#include "app/commerce/catalog_product_card.h"
#include "app/commerce/catalog_product_grid.h"
#include "app/commerce/catalog_screen.h"
#include "app/commerce/checkout_success_dialog.h"
#include "app/commerce/product_sheet.h"
#include "app/core/locator/service_locator.h"
#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/services/clipboard_service.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "tests/ui/shop/shop_sheet_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::Reply;

// A missing category or type leaves its key out instead of storing null, so shopProduct("p40", 40)
// has exactly four keys and the name "Produto p40". The dialog treats a product without a type as
// physical.
Json shopProduct(const char* id, double price, const char* category = nullptr, const char* type = nullptr) {
  Json p{{"_id", id}, {"name", std::string("Produto ") + id}, {"price", price}, {"imageUrl", nullptr}};
  if (category) p["category"] = category;
  if (type) p["type"] = type;
  return p;
}

class CheckoutSheetTest : public ShopSheetTest {
 protected:
  // The product is captured by value, so the factory has its own copy. The handle is built on the
  // result slot, which lets a test watch the sheet's end through slot->done() or force it with
  // slot->complete().
  CheckoutSheet& openSheet(const Json& product) {
    return present<CheckoutSheet>([product](std::shared_ptr<ui::ResultSlot> s) {
      return std::make_unique<CheckoutSheet>(product, ui::DialogHandle<bool>(std::move(s)));
    });
  }
  // The result of the wait is dropped: after a time-out this returns null, so callers must assert
  // on the pointer before they use it.
  CheckoutSuccessDialog* waitForDialog() {
    test::pumpUntil([&] { return top<CheckoutSuccessDialog>() != nullptr; });
    return top<CheckoutSuccessDialog>();
  }
};

// With 100 coins and a price of 40, totals of 40 and 80 are covered and 120 is not. Label, colour
// and button have to change together at that border.
TEST_F(CheckoutSheetTest, TotalBalanceColourAndButtonFollowTheQuantity) {
  signIn();
  setCoins(100);
  CheckoutSheet& sheet = openSheet(shopProduct("p40", 40));
  struct Step {
    const char* press;  // "+", "-" or none
    int quantity;
    std::int64_t total;
    bool affordable;
  };
  // The rows run in order on one sheet, each starting from the quantity the row before left. The
  // first presses nothing and reads the fresh sheet, the second shows that "-" stops at 1, and the
  // last goes from 120 back to 80 to show that the refusal is lifted again.
  const Step steps[] = {
      {nullptr, 1, 40, true}, {"-", 1, 40, true}, {"+", 2, 80, true}, {"+", 3, 120, false}, {"-", 2, 80, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.quantity));
    if (step.press) (std::string(step.press) == "+" ? sheet.plusButton() : sheet.minusButton()).clicked();
    EXPECT_EQ(sheet.quantity(), step.quantity);
    EXPECT_EQ(sheet.totalLabel().get_text(), "🪙 " + std::to_string(step.total) + " Moedas");
    EXPECT_EQ(sheet.confirmLabel().get_text(), step.affordable ? "CONFIRMAR RESGATE" : "SALDO INSUFICIENTE");
    EXPECT_EQ(sheet.confirmButton().get_sensitive(), step.affordable);
    EXPECT_EQ(sheet.balanceColour(), step.affordable ? ui::colors::greenAccent : ui::colors::redAccent);
    // The balance stays at 100 at every quantity: it tells what the user owns, not what would be
    // left after the purchase.
    EXPECT_EQ(sheet.balanceLabel().get_text(), "100 Moedas");
  }
  // The coins charged are the price's integer part.
  slot->complete(std::any());
  // Lets the first sheet, whose slot was just completed, go away before another one is opened.
  test::pumpPending();
  // The fraction is cut from the unit price before multiplying: 299.9 becomes 299, and two of them
  // cost 598. Multiplying first would give 599.8 and a total of 599.
  CheckoutSheet& cut = openSheet(shopProduct("p299", 299.9));
  EXPECT_EQ(cut.unitPriceLabel().get_text(), "🪙 299 Moedas");
  cut.plusButton().clicked();
  EXPECT_EQ(cut.total(), 598);
  EXPECT_EQ(cut.confirmLabel().get_text(), "SALDO INSUFICIENTE");
}

// Follows the whole path from the catalogue: a product card opens the sheet, the sheet sends the
// order, and the new balance comes back to the badge of the screen underneath.
TEST_F(CheckoutSheetTest, ConfirmingPlacesOneOrderThenTheBadgeShowsTheNewBalance) {
  signIn();
  setCoins(100);
  CatalogScreen& screen = show(std::make_unique<CatalogScreen>());
  ASSERT_TRUE(test::pumpUntil([&] { return screen.state() == CatalogScreen::State::Products; }));
  CatalogProductGrid* grid = screen.page(0);
  // The page pointer is tested inside the condition, so a missing page ends in a failed assertion
  // and not in a null access.
  ASSERT_TRUE(test::pumpUntil([&] { return grid && !grid->cards().empty(); }));
  // The backend's product has only "_id": it is what the order names.
  ASSERT_EQ(grid->cards()[0]->nameLabel().get_text(), "Vale-presente Livraria 50");
  grid->cards()[0]->buyButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return top<CheckoutSheet>() != nullptr; }));
  CheckoutSheet& sheet = *top<CheckoutSheet>();
  sheet.plusButton().clicked();
  // Two clicks in one turn of the loop place one order.
  sheet.confirmButton().clicked();
  // Calling confirm() directly goes past the button, so the guard against a second order has to
  // hold in the sheet itself and not just in the button's state.
  sheet.confirm();
  CheckoutSuccessDialog* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr) << logs.joined();

  const auto orders = requestsFor("POST", "/ecommerce/orders");
  ASSERT_EQ(orders.size(), 1u);
  // The body names the product and the quantity but no price or total, so the amount charged is
  // left to the backend.
  EXPECT_EQ(orders[0].json(), Json::parse(R"({"items":[{"productId":"acme-p1","quantity":2}],)"
                                          R"("paymentMethod":"simulation"})"));
  EXPECT_EQ(orders[0].header("x-api-key"), std::optional<std::string>("DEMO_B2B_ACME_KEY"));
  // The user is read again after the order.
  const auto sent = backend.requests();
  // The search for the user request starts at the order, so one sent during sign-in does not
  // count. Without an order the range is empty and the check fails.
  auto order = std::find_if(sent.begin(), sent.end(), [](auto& r) { return r.path == "/ecommerce/orders"; });
  EXPECT_TRUE(std::any_of(order, sent.end(), [](auto& r) { return r.path == "/auth/me"; }));

  EXPECT_EQ(dialog->titleLabel().get_text(), "Voucher Resgatado! 🎉");
  ASSERT_NE(dialog->codeLabel(), nullptr);
  EXPECT_FALSE(dialog->codeLabel()->get_text().empty());
  // The dialog opens with the code shown, not selected.
  test::pumpPending();
  // A selectable GTK label can select its whole text on taking the focus, so the selection is read
  // after the pending events have run.
  int start = 0, end = 0;
  EXPECT_FALSE(dialog->codeLabel()->get_selection_bounds(start, end)) << start << ".." << end;
  // Two pieces at 25 coins take the balance from 100 to 50. The app's value and the badge must
  // both follow, while the product list is not requested a second time.
  EXPECT_EQ(appCoins(), 50);
  EXPECT_EQ(screen.coinLabel().get_text(), "50");
  EXPECT_EQ(requestsTo("/ecommerce/products"), 1u);
  // Only "OK" closes the dialog.
  EXPECT_FALSE(host().dismissTop());
  dialog->okButton().clicked();
  EXPECT_TRUE(test::pumpUntil([&] { return top<CheckoutSuccessDialog>() == nullptr; }));
}

TEST_F(CheckoutSheetTest, TheBackendDecidesAStaleBalance) {
  signIn();
  setCoins(100);
  CheckoutSheet& sheet = openSheet(shopProduct("acme-p1", 25));
  sheet.plusButton().clicked();
  // Spent elsewhere: the app still shows 100.
  setBackendCoins(10);
  // Two pieces at 25 make 50, which passes the app's own check against 100. The order therefore
  // reaches the backend, which holds just 10 and refuses it.
  sheet.confirmButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !shell->messenger().currentText().empty(); }));
  EXPECT_EQ(shell->messenger().currentText(), "Erro: Exception: Saldo insuficiente.");
  // Comparing addresses shows that the same sheet is still open, not a new one, so the chosen
  // quantity survives the refusal and the user can try again.
  EXPECT_EQ(top<CheckoutSheet>(), &sheet);
  EXPECT_EQ(sheet.quantity(), 2);
  EXPECT_FALSE(sheet.processing());
  EXPECT_TRUE(sheet.confirmButton().get_sensitive());
}

// Escape leaves the sheet in every state it can be left in: fresh, after the
// app refused a total above the balance, and after the backend refused the
// order (the confirm button had the focus and lost it while the order ran).
TEST_F(CheckoutSheetTest, EscapeClosesTheSheetInEveryStateButProcessing) {
  enum class Before { Nothing, RefusedHere, RefusedByTheBackend };
  signIn();
  for (Before before : {Before::Nothing, Before::RefusedHere, Before::RefusedByTheBackend}) {
    SCOPED_TRACE(static_cast<int>(before));
    // Puts back the balance that an earlier pass may have lowered, so each pass opens an
    // affordable sheet.
    setCoins(100);
    CheckoutSheet& sheet = openSheet(shopProduct("acme-p1", 25));
    sheet.confirmButton().grab_focus();
    if (before == Before::RefusedHere) {
      // Ten coins do not cover the total of 25, so the app refuses without the backend. confirm()
      // is called directly to make the refusal independent of whether the button can be pressed.
      setCoins(10);
      sheet.confirm();
      ASSERT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
    } else if (before == Before::RefusedByTheBackend) {
      setBackendCoins(10);
      sheet.confirmButton().clicked();
      ASSERT_TRUE(test::pumpUntil([&] { return !shell->messenger().currentText().empty(); }));
      ASSERT_FALSE(sheet.processing());
    }
    ui::pressKey(window, GDK_KEY_Escape);
    EXPECT_TRUE(test::pumpUntil([&] { return slot->done(); }));
    EXPECT_EQ(top<CheckoutSheet>(), nullptr);
    // Removes this pass's message. If it stayed, the next pass's wait for a message would be met
    // at once by the old one.
    shell->messenger().hideCurrentSnackBar();
    test::pumpPending();
  }
}

TEST_F(CheckoutSheetTest, WhileTheOrderRunsTheSheetCannotBeDismissed) {
  signIn();
  setCoins(100);
  // The held reply keeps the sheet in its processing state for as long as the test needs, until
  // answerHeld() releases it.
  backend.on("POST", "/ecommerce/orders", Reply::never());
  CheckoutSheet& sheet = openSheet(shopProduct("acme-p2", 40, "retail", "physical"));
  sheet.confirmButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsFor("POST", "/ecommerce/orders").empty(); }));
  ASSERT_TRUE(sheet.processing());
  // Tries the ways out one after another: a click on the scrim, Escape, then the close button.
  // None may close the sheet, since the order's outcome would then have nowhere to be shown.
  ui::clickAt(*host().topScrim(), 2, 2);
  ui::pressKey(window, GDK_KEY_Escape);
  EXPECT_FALSE(sheet.closeButton().get_sensitive());
  // A click made from code is not stopped by the button being insensitive, so the sheet's handler
  // has to refuse it as well.
  sheet.closeButton().clicked();
  test::pumpPending();
  EXPECT_EQ(top<CheckoutSheet>(), &sheet);
  EXPECT_FALSE(slot->done());

  backend.answerHeld(Reply::json(201, Json{{"order", {{"_id", "o1"}, {"status", "paid"}}}}));
  CheckoutSuccessDialog* dialog = waitForDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->titleLabel().get_text(), "Compra Realizada! 🛒");
  // The sheet opened the success dialog itself, without present(), so slot still belongs to the
  // sheet and shows that the purchase completed it.
  EXPECT_TRUE(slot->done());
}

// A backend that never answers keeps nobody on the sheet: at the deadline
// the order fails with the program's text and the sheet can be left.
TEST_F(CheckoutSheetTest, AnOrderWithoutReplyEndsAtTheDeadlineAndTheSheetCanBeLeft) {
  signIn();
  setCoins(100);
  async::FakeClock requestClock;
  // Installed before the order is sent, so that the request's deadline runs on a clock the test
  // can move.
  http::Client::setDefaultClock(&requestClock);
  // Also runs when an ASSERT leaves the test early. It is declared after requestClock and so
  // destroyed before it, which means the default clock pointer is reset while the clock it points
  // to still exists.
  struct Restore {
    ~Restore() { http::Client::setDefaultClock(nullptr); }
  } restore;
  backend.on("POST", "/ecommerce/orders", Reply::never());
  CheckoutSheet& sheet = openSheet(shopProduct("acme-p2", 40, "retail", "physical"));
  sheet.confirmButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsFor("POST", "/ecommerce/orders").empty(); }));
  ASSERT_TRUE(sheet.processing());
  // Jumps to the deadline without real waiting. The request must already be under way: time
  // advanced earlier would not count towards it.
  requestClock.advance(http::Request::kDefaultTimeout);
  ASSERT_TRUE(test::pumpUntil([&] { return !sheet.processing(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return shell->messenger().isShowing(); }));
  // Searches for the text instead of comparing the whole message, which may put a prefix such as
  // "Erro: " in front of it.
  EXPECT_NE(shell->messenger().currentText().find("O servidor não respondeu a tempo."), std::string::npos)
      << shell->messenger().currentText();
  EXPECT_TRUE(sheet.closeButton().get_sensitive());
  sheet.closeButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return slot->done(); }));
  // A time-out does not tell whether the backend took the order, so it must not be sent again
  // unasked: that could charge the user twice.
  EXPECT_EQ(requestsFor("POST", "/ecommerce/orders").size(), 1u);
}

// Builds the dialog straight from a product and an order reply, with no sign-in and no request, to
// show how the two together choose title, text and voucher parts.
TEST_F(CheckoutSheetTest, TheSuccessDialogFitsTheKindOfReward) {
  // The full voucher also goes to the kinds that must not show one. There, a missing code, PIN or
  // activation button follows from the product and not from missing data.
  const Json voucher{
      {"fulfillmentDetails",
       {{"voucherCode", "ABC"}, {"voucherPin", "1234"}, {"activationUrl", "https://loja.example/ativar"}}}};
  struct Case {
    const char* name;
    Json product;
    Json order;
    std::string title;
    std::string message;
    bool code, pin, activate;
  };
  // The categories "esg" and "corporate" win over the type "digital". For other digital products
  // each voucher part depends on its own field: with a code alone there is no PIN and no button,
  // and with no details the dialog still opens without any of them.
  const Case cases[] = {
      {"esg", shopProduct("e", 1, "esg", "digital"), voucher, "Doação Confirmada! 🌱",
       "Obrigado! Sua doação social foi registrada com sucesso e seu certificado ESG foi gerado.", false, false, false},
      {"corporate digital", shopProduct("c", 1, "corporate", "digital"), voucher, "Solicitação Enviada! ⏳",
       "Sua solicitação de recompensa foi registrada e aguarda aprovação de seu gestor.", false, false, false},
      {"digital", shopProduct("d", 1, nullptr, "digital"), voucher, "Voucher Resgatado! 🎉",
       "Seu voucher digital já está disponível para uso.", true, true, true},
      {"digital, code only", shopProduct("d", 1, "retail", "digital"),
       Json{{"fulfillmentDetails", {{"voucherCode", "ABC"}}}}, "Voucher Resgatado! 🎉",
       "Seu voucher digital já está disponível para uso.", true, false, false},
      {"digital without details", shopProduct("d", 1, nullptr, "digital"), Json::object(), "Voucher Resgatado! 🎉",
       "Seu voucher digital já está disponível para uso.", false, false, false},
      {"physical", shopProduct("f", 1), voucher, "Compra Realizada! 🛒",
       "Seu pedido físico foi registrado e aguarda envio.", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& dialog = present<CheckoutSuccessDialog>(
        [&c](std::shared_ptr<ui::ResultSlot> s) {
          return std::make_unique<CheckoutSuccessDialog>(c.product, c.order, ui::DialogHandle<bool>(std::move(s)));
        },
        true);
    EXPECT_EQ(dialog.titleLabel().get_text(), c.title);
    EXPECT_EQ(dialog.messageLabel().get_text(), c.message);
    // A part that does not apply is not created at all, so its accessor returns null. Code using
    // these accessors has to check first.
    EXPECT_EQ(dialog.codeLabel() != nullptr, c.code);
    EXPECT_EQ(dialog.pinLabel() != nullptr, c.pin);
    EXPECT_EQ(dialog.activateButton() != nullptr, c.activate);
    dialog.okButton().clicked();
    EXPECT_TRUE(slot->done());
    test::pumpPending();
  }
}

// The sheets and the voucher's dialog paint their cards around their content:
// every part keeps clear of the card's edges (the close button of the
// sheet's rounded corner too), at the window's width.
TEST_F(CheckoutSheetTest, ContentKeepsClearOfTheCardEdges) {
  signIn();
  setCoins(100);
  window.resize(1280, 720);
  // A GTK resize takes effect later, in the main loop. Measuring before the new width is allocated
  // would test the old layout.
  ASSERT_TRUE(test::pumpUntil([&] { return window.get_allocated_width() == 1280; }));
  const Json voucher{{"fulfillmentDetails", {{"voucherCode", "ABC"}, {"voucherPin", "1234"}}}};
  CheckoutSheet& sheet = openSheet(shopProduct("acme-p1", 25));
  {
    SCOPED_TRACE("sheet");
    expectContentInside(sheet, 20);
    // The close button's corner lies within the rounded corner's arc (radius 32).
    int x = 0, y = 0;
    // Gives the button's top left corner in the sheet's own coordinates, from which its top right
    // corner is derived below.
    ASSERT_TRUE(sheet.closeButton().translate_coordinates(sheet, 0, 0, x, y));
    // dx and dy are the distances from the arc's centre, at (width - 32, 32), to the button's top
    // right corner; max() drops a part that lies on the inner side of the centre. In a sheet 400
    // wide, a button ending at 384 with y = 16 gives dx = 16, dy = 16 and a distance of about
    // 22.6.
    const double dx =
        std::max(0.0, x + sheet.closeButton().get_allocated_width() - (sheet.get_allocated_width() - 32.0));
    const double dy = std::max(0.0, 32.0 - y);
    // The limit of 28 keeps the corner at least 4 pixels inside the arc. The 22.6 of the example
    // passes.
    EXPECT_LE(std::hypot(dx, dy), 32.0 - 4);
  }
  slot->complete(std::any());
  test::pumpPending();
  auto& dialog = present<CheckoutSuccessDialog>(
      [&voucher](std::shared_ptr<ui::ResultSlot> s) {
        return std::make_unique<CheckoutSuccessDialog>(shopProduct("d", 1, nullptr, "digital"), voucher,
                                                       ui::DialogHandle<bool>(std::move(s)));
      },
      true);
  {
    SCOPED_TRACE("voucher dialog");
    expectContentInside(dialog, 20);
    ASSERT_NE(dialog.codeLabel(), nullptr);
    // The code's block is expected two levels above its label. If the nesting changes and that
    // widget is no longer a box, the cast gives null and the assertion below stops the test.
    auto* block = dynamic_cast<Gtk::Box*>(dialog.codeLabel()->get_parent()->get_parent());
    ASSERT_NE(block, nullptr);
    expectContentInside(*block, 10);
  }
  dialog.okButton().clicked();
  test::pumpPending();
  {
    SCOPED_TRACE("quick-buy sheet");
    expectContentInside(present<ProductSheet>([](std::shared_ptr<ui::ResultSlot> s) {
                          return std::make_unique<ProductSheet>("Tênis", std::nullopt,
                                                                ui::DialogHandle<bool>(std::move(s)));
                        }),
                        20);
  }
}

// An address of another scheme still gets its activation button, but pressing it must launch
// nothing.
TEST_F(CheckoutSheetTest, TheVoucherIsCopiedAndOnlyWebAddressesAreOpened) {
  struct Case {
    std::string address;
    bool launched;
  };
  const Case cases[] = {{"https://loja.example/ativar", true}, {"file:///etc/passwd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Json order{{"fulfillmentDetails", {{"voucherCode", "ABC"}, {"activationUrl", c.address}}}};
    auto& dialog = present<CheckoutSuccessDialog>(
        [&order](std::shared_ptr<ui::ResultSlot> s) {
          return std::make_unique<CheckoutSuccessDialog>(shopProduct("d", 1, nullptr, "digital"), order,
                                                         ui::DialogHandle<bool>(std::move(s)));
        },
        true);
    // The launcher's list grows across the passes, so each pass compares with the count it started
    // from.
    const std::size_t before = launcher->launched().size();
    ASSERT_NE(dialog.activateButton(), nullptr);
    dialog.activateButton()->clicked();
    test::pumpPending();
    EXPECT_EQ(launcher->launched().size(), before + (c.launched ? 1 : 0));
    if (c.launched) {
      EXPECT_EQ(launcher->launched().back(), c.address);
    }
    dialog.copyButton()->clicked();
    EXPECT_EQ(shell->messenger().currentText(), "Código copiado!");
    EXPECT_EQ(test::await(sl().get<services::ClipboardService>()->getText()), std::optional<std::string>("ABC"));
    // Clears the copy message so that the next pass cannot read this one's text as its own.
    shell->messenger().clearSnackBars();
    dialog.okButton().clicked();
    test::pumpPending();
  }
}

TEST_F(CheckoutSheetTest, QuickBuyHandsTheDemonstrationProductToTheCheckout) {
  signIn();
  setCoins(1000);
  // Answers with 201 whatever product the order names, and without voucher details. The 1000 coins
  // cover both passes at 299 each.
  backend.on("POST", "/ecommerce/orders", Reply::json(201, Json{{"order", Json::object()}}));
  struct Case {
    std::optional<std::string> id;
    std::string ordered;
  };
  // Without an id the quick-buy sheet orders "mock_id"; a given id such as "p7" is passed on
  // unchanged.
  const Case cases[] = {{std::nullopt, "mock_id"}, {std::string("p7"), "p7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordered);
    auto& sheet = present<ProductSheet>([&c](std::shared_ptr<ui::ResultSlot> s) {
      return std::make_unique<ProductSheet>("Tênis", c.id, ui::DialogHandle<bool>(std::move(s)));
    });
    EXPECT_EQ(sheet.nameLabel().get_text(), "Tênis");
    EXPECT_EQ(sheet.priceLabel().get_text(), "R$ 299,90");
    sheet.buyButton().clicked();
    // The quick-buy sheet has its result as soon as the button is pressed; the checkout sheet then
    // has to be waited for.
    EXPECT_TRUE(slot->done());
    ASSERT_TRUE(test::pumpUntil([&] { return top<CheckoutSheet>() != nullptr; }));
    CheckoutSheet& checkout = *top<CheckoutSheet>();
    EXPECT_EQ(checkout.product().size(), 4u);
    // The price shown as R$ 299,90 on the first sheet becomes 299 coins here, by the same cut of
    // the fraction.
    EXPECT_EQ(checkout.unitPriceLabel().get_text(), "🪙 299 Moedas");
    const std::size_t before = requestsFor("POST", "/ecommerce/orders").size();
    checkout.confirmButton().clicked();
    CheckoutSuccessDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->kind(), CheckoutSuccessDialog::Kind::Physical);
    const auto orders = requestsFor("POST", "/ecommerce/orders");
    ASSERT_EQ(orders.size(), before + 1);
    EXPECT_EQ(orders.back().json()["items"][0]["productId"], c.ordered);
    dialog->okButton().clicked();
    test::pumpPending();
  }
}

// Turns the toolkit's animations on or off for one scope (UI tests run with
// them off).
class CheckoutAnimationSetting {
 public:
  explicit CheckoutAnimationSetting(bool on) { set(on); }
  // Switches to off instead of restoring the earlier value, so the end of an inner object would
  // also turn animations off for an outer one.
  ~CheckoutAnimationSetting() { set(false); }

 private:
  // The settings object is shared by the whole process, so a value left on would reach the tests
  // that run later.
  static void set(bool on) { Gtk::Settings::get_default()->property_gtk_enable_animations() = on; }
};

// Every other test runs with animations off and relies on the final state at
// once; with them on, the entrances start with the widget and stop with it.
TEST_F(CheckoutSheetTest, EntrancesEndAtOnceWhenOffAndStopWithTheirWidgets) {
  using Entrance = ui::EntranceAnimation;
  bool animations = false;
  // Read as the widget is made, before any frame could end an entrance.
  auto checkStart = [&animations](std::initializer_list<Gtk::Widget*> moving) {
    for (Gtk::Widget* w : moving) {
      // Off means that no entrance runs and the widget is fully opaque from the start. On means
      // that the entrance is already running when the constructor returns.
      EXPECT_EQ(Entrance::running(*w), animations) << w->get_name();
      if (!animations) {
        EXPECT_DOUBLE_EQ(w->get_opacity(), 1);
      }
    }
  };
  // open builds and presents the widget and calls checkStart inside the factory; close presses the
  // button that ends it. Both work on Gtk::Widget so that one loop can handle two types.
  struct Case {
    const char* name;
    std::function<Gtk::Widget&()> open;
    std::function<void(Gtk::Widget&)> close;
  };
  const Case cases[] = {
      {"quick-buy sheet",
       [&]() -> Gtk::Widget& {
         return present<ProductSheet>([&](std::shared_ptr<ui::ResultSlot> s) {
           auto sheet = std::make_unique<ProductSheet>("Tênis", std::nullopt, ui::DialogHandle<bool>(std::move(s)));
           checkStart({&sheet->bagIcon(), &sheet->nameLabel(), &sheet->stockLabel(), &sheet->priceLabel()});
           return sheet;
         });
       },
       [](Gtk::Widget& w) { dynamic_cast<ProductSheet&>(w).continueButton().clicked(); }},
      {"success dialog",
       [&]() -> Gtk::Widget& {
         return present<CheckoutSuccessDialog>(
             [&](std::shared_ptr<ui::ResultSlot> s) {
               auto dialog = std::make_unique<CheckoutSuccessDialog>(
                   shopProduct("d", 1, nullptr, "digital"), Json{{"fulfillmentDetails", {{"voucherCode", "ABC"}}}},
                   ui::DialogHandle<bool>(std::move(s)));
               checkStart({dialog.get(), &dialog->iconFrame(), &dialog->iconLabel()});
               return dialog;
             },
             true);
       },
       [](Gtk::Widget& w) { dynamic_cast<CheckoutSuccessDialog&>(w).okButton().clicked(); }},
  };
  for (const bool on : {false, true}) {
    // Set before open() is called, since checkStart holds a reference to this variable and
    // compares each entrance with it. It must agree with the toolkit setting on the next line.
    animations = on;
    CheckoutAnimationSetting setting(on);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (on ? ", animations on" : ", animations off"));
      Gtk::Widget& shown = c.open();
      // Closed mid-entrance; the window's later frames must not reach it.
      c.close(shown);
      // From here on the reference shown may be dangling, so the host's modal count is read
      // instead of the widget.
      ASSERT_TRUE(test::pumpUntil([&] { return host().modalCount() == 0; }));
      Gtk::Label& probe = show(std::make_unique<Gtk::Label>("·"));
      // With animations on, this short fade makes the window run further frames after the widget
      // has closed. Waiting for it to end gives a leftover callback of the closed widget time to
      // show itself. With animations off it is over at once.
      Entrance::play(probe, {Entrance::Effect::Fade, 50ms});
      ASSERT_TRUE(test::pumpUntil([&] { return !Entrance::running(probe); }));
    }
  }
}

}  // namespace
}  // namespace quorlen::app
