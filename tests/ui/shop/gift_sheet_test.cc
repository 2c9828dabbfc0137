/*
 * Sends gifts and coin top-ups through their widgets and checks when a request leaves, which text
 * is shown and which balance the app keeps. A gift first passes the app's own checks, then the
 * backend's; a refusal over the balance can lead to the top-up dialog, whose new balance returns
 * to the gift sheet. The fixture's clock drives the fading of messages, and its backend replies
 * from stored coins or from a scripted answer. A test sets the coins and any scripted answer
 * before it presses the tile.
 */
#include "app/commerce/gift_sheet.h"

#include <any>
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commerce/recharge_dialog.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "tests/ui/shop/shop_sheet_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// Zero-based tile positions in the gift sheet. The tests count on a price of 50 coins for the
// first, and on 120 coins being enough for the second.
constexpr std::size_t kDiamond = 2;
constexpr std::size_t kRocket = 3;

class GiftSheetTest : public ShopSheetTest {
 protected:
  static constexpr const char* kSocialUser = "ana@quorlen.demo";

  // The sheet gets the fixture's clock, so a test can step through the life of a message without
  // waiting.
  GiftSheet& openGifts() {
    return present<GiftSheet>([this](std::shared_ptr<ui::ResultSlot> s) {
      return std::make_unique<GiftSheet>("v1", ui::DialogHandle<bool>(std::move(s)), clock);
    });
  }
  // Returns null when no dialog appears in time, so the caller has to check it.
  RechargeDialog* waitForTopUp() {
    test::pumpUntil([&] { return top<RechargeDialog>() != nullptr; });
    return top<RechargeDialog>();
  }
};

TEST_F(GiftSheetTest, TheBalanceIsCheckedAtThePriceAndTheRefusalFadesAfterThreeSeconds) {
  signIn(kSocialUser);
  setCoins(49);
  GiftSheet& sheet = openGifts();
  sheet.tile(kDiamond).clicked();
  EXPECT_EQ(sheet.messageLabel().get_text(), "Saldo insuficiente 🪙");
  EXPECT_TRUE(sheet.labelUnderlined());
  // Stops one millisecond before the three seconds are over, so that the text disappears at
  // exactly 3000 and not earlier.
  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_FALSE(sheet.messageLabel().get_text().empty());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(sheet.messageLabel().get_text(), "");
  // Gives a request that is already under way time to arrive. Without this, an empty list could
  // just mean that it was read too soon.
  backend.roundTrip();
  EXPECT_TRUE(requestsFor("POST", "/social/gift").empty());

  // Exactly the price is enough: 49 was refused, 50 is accepted and leaves 0.
  setCoins(50);
  sheet.tile(kDiamond).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return slot->done(); }));
  const auto sent = requestsFor("POST", "/social/gift");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), Json::parse(R"({"videoId":"v1","giftId":"diamond"})"));
  EXPECT_EQ(shell->messenger().currentText(), "Você enviou um Diamante! 🎊");
  EXPECT_EQ(appCoins(), 0);
}

// Without a new balance in the reply the app keeps its 150 and does not subtract the price on its
// own.
TEST_F(GiftSheetTest, ASuccessWithoutANewBalanceKeepsTheCoins) {
  signIn(kSocialUser);
  setCoins(150);
  backend.on("POST", "/social/gift", Reply::json(200, Json{{"message", "Presente enviado!"}}));
  GiftSheet& sheet = openGifts();
  sheet.tile(kRocket).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return slot->done(); }));
  EXPECT_EQ(shell->messenger().currentText(), "Você enviou um Foguete! 🎊");
  EXPECT_EQ(appCoins(), 150);
}

// The backend took the coins: a key store that fails to keep the new balance
// afterwards is no failed gift (a second try would pay twice).
TEST_F(GiftSheetTest, AGiftTheBackendTookIsSentEvenWhenTheKeyStoreFails) {
  signIn(kSocialUser);
  setCoins(150);
  backend.on("POST", "/social/gift", Reply::json(200, Json{{"newBalance", 50}}));
  // Set up after sign-in and setCoins, so that the single failure falls on storing the new balance
  // and not on that preparation.
  secure->failNext("Secure storage unavailable: the collection is locked");
  GiftSheet& sheet = openGifts();
  sheet.tile(kRocket).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return slot->done(); }));
  EXPECT_EQ(shell->messenger().currentText(), "Você enviou um Foguete! 🎊");
  EXPECT_EQ(requestsFor("POST", "/social/gift").size(), 1u);
  // The balance in use follows the reply although it could not be stored.
  EXPECT_EQ(appCoins(), 50);
}

TEST_F(GiftSheetTest, ABackendRefusalAboutTheBalanceLeadsToATopUp) {
  signIn(kSocialUser);
  setCoins(120);
  // Spent elsewhere: only the backend knows.
  setBackendCoins(0);
  GiftSheet& sheet = openGifts();
  // The app still counts 120 coins and lets the gift through, so the refusal below comes from the
  // backend, which has none.
  sheet.tile(kRocket).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !sheet.messageLabel().get_text().empty(); }));
  EXPECT_EQ(sheet.messageLabel().get_text(), "Saldo insuficiente.");
  // The underline marks a message that can be tapped to reach the top-up. The sheet stays open and
  // has stopped sending, so the user can go on from here.
  EXPECT_TRUE(sheet.labelUnderlined());
  EXPECT_FALSE(sheet.sending());
  EXPECT_FALSE(slot->done());

  sheet.tapMessage();
  RechargeDialog* dialog = waitForTopUp();
  ASSERT_NE(dialog, nullptr);
  dialog->tile(1).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return top<RechargeDialog>() == nullptr; }));
  const auto topUps = requestsFor("POST", "/auth/recharge");
  ASSERT_EQ(topUps.size(), 1u);
  EXPECT_EQ(topUps[0].json(), Json::parse(R"({"amount":500})"));
  ASSERT_TRUE(test::pumpUntil([&] { return sheet.messageLabel().get_text().empty(); }));
  // The top-up adds 500 to the backend's 0. Adding to the app's outdated 120 would have shown 620.
  EXPECT_EQ(sheet.balanceLabel().get_text(), "🪙 500");

  // Another refusal is plain and leads nowhere.
  backend.on("POST", "/social/gift", Reply::json(400, Json{{"error", "Vídeo indisponível."}}));
  // The balance of 500 now passes the app's check, so this message can only come from the scripted
  // refusal.
  sheet.tile(kRocket).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !sheet.messageLabel().get_text().empty(); }));
  EXPECT_FALSE(sheet.labelUnderlined());
  sheet.tapMessage();
  test::pumpPending();
  EXPECT_EQ(top<RechargeDialog>(), nullptr);
}

// Without a user the sheet answers by itself, before any gift request is made.
TEST_F(GiftSheetTest, SignedOutNothingIsSent) {
  GiftSheet& sheet = openGifts();
  sheet.tile(0).clicked();
  EXPECT_EQ(sheet.messageLabel().get_text(), "Faca login!");
  backend.roundTrip();
  EXPECT_TRUE(requestsFor("POST", "/social/gift").empty());
}

// Builds on the gift tests' fixture so that both widgets can be opened here.
class RechargeDialogTest : public GiftSheetTest {
 protected:
  RechargeDialog& openTopUp() {
    return present<RechargeDialog>(
        [](std::shared_ptr<ui::ResultSlot> s) {
          return std::make_unique<RechargeDialog>(ui::DialogHandle<bool>(std::move(s)));
        },
        true);
  }
};

// Both paint a rounded card around their content: nothing sits on its edges.
TEST_F(RechargeDialogTest, GiftsAndTopUpsKeepTheirContentClearOfTheCardEdges) {
  signIn(kSocialUser);
  {
    SCOPED_TRACE("gift sheet");
    expectContentInside(openGifts(), 16);
  }
  {
    SCOPED_TRACE("top-up dialog");
    expectContentInside(openTopUp(), 16);
  }
}

TEST_F(RechargeDialogTest, FailuresShowTheirTextAndLetAnotherPackageBeChosen) {
  signIn(kSocialUser);
  struct Case {
    const char* name;
    Reply reply;
    std::string text;
  };
  // The backend's own text is shown when there is one; a refusal without an "error" field falls
  // back to a fixed text.
  const Case cases[] = {
      {"refusal", Reply::json(400, Json{{"error", "Limite diário atingido."}}), "Limite diário atingido."},
      {"refusal without text", Reply::json(400, Json::object()), "Falha na recarga."},
  };
  RechargeDialog& dialog = openTopUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/auth/recharge", c.reply);
    dialog.tile(0).clicked();
    // Read before the loop runs again: the click itself has to block the tiles and the cancel
    // button, or a second package could be bought while the first is pending.
    EXPECT_FALSE(dialog.tile(0).get_sensitive());
    EXPECT_FALSE(dialog.cancelButton().get_sensitive());
    ASSERT_TRUE(test::pumpUntil([&] { return !dialog.loading(); }));
    EXPECT_EQ(dialog.errorLabel().get_text(), c.text);
    EXPECT_TRUE(dialog.tile(2).get_sensitive());
    EXPECT_TRUE(dialog.cancelButton().get_sensitive());
    EXPECT_FALSE(slot->done());
  }
  // These tests set no coins, so 120 is what the user has after sign-in; neither failure may
  // change it.
  EXPECT_EQ(appCoins(), 120);

  // A 200 is a top-up made, even without the new balance in it: no failure
  // (a retry would buy twice), and the balance shown stays.
  backend.on("POST", "/auth/recharge", Reply::json(200, Json{{"message", "ok"}}));
  dialog.tile(0).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return slot->done(); }));
  EXPECT_EQ(appCoins(), 120);
}

TEST_F(RechargeDialogTest, ClosedDuringTheRequestGivesNoResultButTheBalanceStillFollows) {
  signIn(kSocialUser);
  backend.on("POST", "/auth/recharge", Reply::never());
  openTopUp().tile(2).clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !requestsFor("POST", "/auth/recharge").empty(); }));
  // A tap outside (Escape alike) closes it without a result.
  EXPECT_TRUE(host().dismissTop());
  test::pumpPending();
  EXPECT_EQ(top<RechargeDialog>(), nullptr);
  // The reply arrives when the dialog is already gone, so handling it must not depend on the
  // widget. The coins were paid for and still have to reach the app's balance.
  backend.answerHeld(Reply::json(200, Json{{"newBalance", 1120}}));
  EXPECT_TRUE(test::pumpUntil([&] { return appCoins() == 1120; }));
}

}  // namespace
}  // namespace quorlen::app
