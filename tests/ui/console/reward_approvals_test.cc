/*
 * Tests the manager's reward approval screen together with the provider that feeds it and the
 * decisions it posts. The fixture signs the manager in, and openWith loads a given queue through
 * the provider before the screen is shown. Helpers then find cards, buttons and dialogs by walking
 * the live widgets, because the screen redraws its cards when their state changes. A decision goes
 * from a button, through a reason dialog if it is a rejection, to a POST that decisions picks out
 * of the recorded requests. The last test swaps the fixed replies for the sample backend and
 * follows one order from purchase to refund.
 */
#include "app/commerce/manager_reward_approvals_screen.h"

#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/textview.h>

#include "app/core/controls/help_tooltip_widget.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/backend/demo_user_store.h"
#include "tests/backend/sample_data_shop_admin.h"
#include "tests/backend/shop_order_store.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;
using Json = nlohmann::ordered_json;

// A null argument leaves its key out altogether, so pendingOrder("o1", nullptr, nullptr, 10) has
// only the id, the status and totalAmount 10. Id and status are set in any case; a test for a
// missing id erases it afterwards.
Json pendingOrder(const std::string& id, Json user, Json items, Json total) {
  Json order{{"_id", id}, {"status", "pending_approval"}};
  if (!user.is_null()) order["userId"] = std::move(user);
  if (!items.is_null()) order["items"] = std::move(items);
  if (!total.is_null()) order["totalAmount"] = std::move(total);
  return order;
}

class RewardApprovalsTest : public ConsoleTest {
 protected:
  // Signing in here means that each test starts as the manager, before any request or screen
  // exists.
  RewardApprovalsTest() { signIn(kManager); }

  // Awaits the fetch before building the screen, then waits for either a list or a message, since
  // an empty queue has no list. The reply stays registered, so later reloads get this same queue
  // until the test replaces it.
  ManagerRewardApprovalsScreen& openWith(const Json& pending) {
    backend.on("GET", "/ecommerce/admin/pending-approvals", Reply::json(200, pending));
    test::await(provider().fetchPendingApprovals());
    ManagerRewardApprovalsScreen& screen = show(std::make_unique<ManagerRewardApprovalsScreen>());
    EXPECT_TRUE(test::pumpUntil([&] { return screen.list() || !screen.messageText().empty(); }));
    return screen;
  }

  // Scrolls first because rowAt can be null for a row that is not built yet. If the row never
  // turns up the result is empty, which shows as a mismatch against the expected texts.
  std::vector<std::string> cardTexts(ManagerRewardApprovalsScreen& screen, std::size_t index) {
    if (screen.list()) screen.list()->scrollToRow(index);
    if (!test::pumpUntil([&] { return screen.list() && screen.list()->rowAt(index); })) return {};
    return textsIn(*screen.list()->rowAt(index));
  }

  // The card's button labelled `label`.
  static Gtk::Button* buttonIn(Gtk::Widget& root, const std::string& label) {
    // Depth first, starting with root itself, and the label must match exactly. Translated labels
    // therefore have to be asked for in the current language.
    if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && button->get_label() == label) return button;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (Gtk::Button* found = buttonIn(*child, label)) return found;
      }
    }
    return nullptr;
  }
  // Null means either that the row never appeared or that its card has no such button. The pointer
  // is good only until the card is redrawn, so look it up again after a click or reload.
  Gtk::Button* cardButton(ManagerRewardApprovalsScreen& screen, std::size_t index, const std::string& label) {
    if (screen.list()) screen.list()->scrollToRow(index);
    if (!test::pumpUntil([&] { return screen.list() && screen.list()->rowAt(index); })) return nullptr;
    return buttonIn(*screen.list()->rowAt(index), label);
  }

  // The dialog sits in the overlay host found from context, not among the screen's own children.
  // Context must still be alive, so fetch the dialog before its page is closed; null means that
  // none opened in time.
  Gtk::Widget* topDialog(Gtk::Widget& context) {
    Gtk::Widget* found = nullptr;
    test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(context);
      found = host ? host->topContent() : nullptr;
      return found != nullptr;
    });
    return found;
  }

  // Returns the first text view met depth first, which is enough for the reason dialog.
  static Gtk::TextView* textViewIn(Gtk::Widget& root) {
    if (auto* view = dynamic_cast<Gtk::TextView*>(&root)) return view;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (Gtk::TextView* found = textViewIn(*child)) return found;
      }
    }
    return nullptr;
  }

  // Matches on the end of the path, so decisions for any order id are counted, approvals and
  // rejections alike.
  std::vector<test::RecordedRequest> decisions() const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.method == "POST" && request.path.ends_with("/moderate")) found.push_back(request);
    }
    return found;
  }
};

TEST_F(RewardApprovalsTest, CardsShowRequesterRewardAndWholeCoins) {
  // The four orders lose data step by step: no full name and an empty email, then an empty user,
  // then a user given as a plain string with an item that has no name and no total.
  const Json pending = Json::array({
      pendingOrder("o1", Json{{"fullName", "Bruno Alves"}, {"username", "bruno"}, {"email", "bruno@acme.demo"}},
                   Json::array({Json{{"name", "Day off"}}}), 150.7),
      pendingOrder("o2", Json{{"username", "eva"}, {"email", ""}}, Json::array(), 80),
      pendingOrder("o3", Json::object(), nullptr, -2.9),
      pendingOrder("o4", "b2b-user", Json::array({Json{{"quantity", 1}}}), nullptr),
  });
  ManagerRewardApprovalsScreen& screen = openWith(pending);
  ASSERT_NE(screen.list(), nullptr);
  EXPECT_TRUE(shows(screen, "APROVAR PRÊMIOS"));
  // Coins are cut toward zero, not rounded or floored: 150.7 gives 150 and -2.9 gives -2, while a
  // missing total gives 0. The name falls back from fullName to username to "Colaborador", and a
  // blank or absent email removes its line instead of leaving an empty one.
  const std::vector<std::vector<std::string>> expected = {
      {"Bruno Alves", "bruno@acme.demo", "Recompensa solicitada:", "Day off", "150 Moedas", "Recusar", "Aprovar"},
      {"eva", "Recompensa solicitada:", "Recompensa", "80 Moedas", "Recusar", "Aprovar"},
      {"Colaborador", "Recompensa solicitada:", "Recompensa", "-2 Moedas", "Recusar", "Aprovar"},
      {"Colaborador", "Recompensa solicitada:", "Recompensa", "0 Moedas", "Recusar", "Aprovar"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cardTexts(screen, i), expected[i]);
  }
  // The open screen has to follow a language change without a new fetch, coin word and button
  // labels included.
  language->setLocale(Locale("fr"));
  ASSERT_TRUE(test::pumpUntil([&] { return shows(screen, "APPROUVER LES PRIX"); }));
  const std::vector<std::string> french = cardTexts(screen, 0);
  EXPECT_NE(std::find(french.begin(), french.end(), "150 Pièces"), french.end());
  EXPECT_NE(std::find(french.begin(), french.end(), "Approuver"), french.end());
}

TEST_F(RewardApprovalsTest, ApprovingPostsOnceDropsTheCardAndTheLastLeavesTheEmptyView) {
  // The request is left unanswered so that the state during a pending decision can be looked at;
  // answerHeld completes it later.
  backend.on("POST", "/ecommerce/admin/orders/:id/moderate", Reply::never());
  ManagerRewardApprovalsScreen& screen =
      openWith(Json::array({pendingOrder("o1", Json{{"fullName", "Bruno"}}, Json::array(), 10)}));
  Gtk::Button* approve = cardButton(screen, 0, "Aprovar");
  ASSERT_NE(approve, nullptr);
  approve->clicked();
  // The card is drawn again with both buttons at rest.
  ASSERT_TRUE(test::pumpUntil([&] {
    // The lookup is repeated on each pass because the redraw can replace the button that was
    // clicked.
    approve = cardButton(screen, 0, "Aprovar");
    return approve && !approve->get_sensitive();
  }));
  EXPECT_FALSE(cardButton(screen, 0, "Recusar")->get_sensitive());
  // clicked() emits even on an insensitive button, and approve bypasses the button entirely.
  // Neither may start a second decision for an order that already has one under way.
  approve->clicked();
  screen.approve("o1");
  ASSERT_TRUE(test::pumpUntil([&] { return decisions().size() == 1; }));
  // Waiting for a count of one would also pass just before a duplicate arrived. The round trip
  // lets it show up before the exact count.
  backend.roundTrip();
  EXPECT_EQ(decisions().size(), 1u);
  EXPECT_EQ(decisions()[0].path, "/ecommerce/admin/orders/o1/moderate");
  // An approval carries rejectionReason as an explicit null, not as a missing key.
  EXPECT_EQ(Json::parse(decisions()[0].body), (Json{{"status", "approved"}, {"rejectionReason", nullptr}}));

  backend.answerHeld(Reply::json(200, Json{{"order", Json::object()}}));
  ASSERT_TRUE(snackShows("Recompensa aprovada com sucesso!"));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.messageText() == "Nenhuma solicitação pendente."; }));
  // With the last card gone the list and its pull wrapper are both null, so callers must check
  // them before use.
  EXPECT_EQ(screen.list(), nullptr);
  EXPECT_EQ(screen.pull(), nullptr);
}

TEST_F(RewardApprovalsTest, RejectingTrimsTheReasonOpensEmptyEachTimeAndOutlivesThePage) {
  backend.on("POST", "/ecommerce/admin/orders/:id/moderate", Reply::json(200, Json{{"order", Json::object()}}));
  ManagerRewardApprovalsScreen& screen = openWith(Json::array({
      pendingOrder("o1", nullptr, nullptr, 10),
      pendingOrder("o2", nullptr, nullptr, 20),
      pendingOrder("a/b", nullptr, nullptr, 30),
  }));
  struct Case {
    const char* id;
    const char* typed;
    Json sent;
    const char* path;
  };
  // The reason is trimmed, and one that is blank after trimming is sent as null. The id "a/b" has
  // to be escaped to a%2Fb, or its slash would split the path into another segment.
  const std::vector<Case> cases = {
      {"o1", "  sem estoque  ", "sem estoque", "/ecommerce/admin/orders/o1/moderate"},
      {"o2", "   ", nullptr, "/ecommerce/admin/orders/o2/moderate"},
      {"a/b", "", nullptr, "/ecommerce/admin/orders/a%2Fb/moderate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const size_t before = decisions().size();
    // Index 0 is right in each round: the decided card leaves the list, so the next order moves up
    // to the top.
    Gtk::Button* reject = cardButton(screen, 0, "Recusar");
    ASSERT_NE(reject, nullptr);
    reject->clicked();
    Gtk::Widget* dialog = topDialog(screen);
    ASSERT_NE(dialog, nullptr);
    Gtk::TextView* field = textViewIn(*dialog);
    ASSERT_NE(field, nullptr);
    // The reason typed for the previous order must not come back in a newly opened dialog.
    EXPECT_EQ(field->get_buffer()->get_text(), "");
    field->get_buffer()->set_text(c.typed);
    Gtk::Button* confirm = buttonIn(*dialog, "Recusar");
    ASSERT_NE(confirm, nullptr);
    confirm->clicked();
    ASSERT_TRUE(snackShows("Solicitação recusada e moedas devolvidas ao aluno."));
    ASSERT_EQ(decisions().size(), before + 1);
    EXPECT_EQ(decisions().back().path, c.path);
    EXPECT_EQ(Json::parse(decisions().back().body), (Json{{"status", "rejected"}, {"rejectionReason", c.sent}}));
    // All rounds wait for the same text, so this message has to go before the next rejection.
    shell->messenger().hideCurrentSnackBar();
    // The decided card leaves before the next one is pressed.
    const std::size_t left = cases.size() - (&c - cases.data()) - 1;
    ASSERT_TRUE(test::pumpUntil([&] { return screen.list() ? screen.list()->rowCount() == left : left == 0; }));
  }

  // Cancel sends nothing.
  backend.on("GET", "/ecommerce/admin/pending-approvals",
             Reply::json(200, Json::array({pendingOrder("o9", nullptr, nullptr, 1)})));
  // The queue was empty by now, so this fetch also brings the list back on a screen that had been
  // showing its message.
  test::await(provider().fetchPendingApprovals());
  Gtk::Button* reject = cardButton(screen, 0, "Recusar");
  ASSERT_NE(reject, nullptr);
  reject->clicked();
  Gtk::Widget* dialog = topDialog(screen);
  ASSERT_NE(dialog, nullptr);
  textViewIn(*dialog)->get_buffer()->set_text("x");
  const size_t before = decisions().size();
  buttonIn(*dialog, "Cancelar")->clicked();
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(decisions().size(), before);

  // A rejection confirmed after the page went is still sent, silently.
  reject = cardButton(screen, 0, "Recusar");
  ASSERT_NE(reject, nullptr);
  reject->clicked();
  dialog = topDialog(screen);
  ASSERT_NE(dialog, nullptr);
  textViewIn(*dialog)->get_buffer()->set_text(" fim ");
  // The page goes while the dialog stays open, and the typed text must survive in it. The dialog
  // pointer was taken beforehand because screen can't be used after this.
  shell->navigator().pop();
  test::pumpPending();
  buttonIn(*dialog, "Recusar")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return decisions().size() == before + 1; }));
  EXPECT_EQ(decisions().back().path, "/ecommerce/admin/orders/o9/moderate");
  EXPECT_EQ(Json::parse(decisions().back().body), (Json{{"status", "rejected"}, {"rejectionReason", "fim"}}));
  // Lets the reply come back and be handled first, so that a late message would be seen by the
  // check below.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

TEST_F(RewardApprovalsTest, AFailedDecisionKeepsTheCardAndSaysSo) {
  // The reply's own error text is not shown; the user gets a fixed sentence.
  backend.on("POST", "/ecommerce/admin/orders/:id/moderate", Reply::json(500, Json{{"error", "falhou"}}));
  ManagerRewardApprovalsScreen& screen = openWith(Json::array({pendingOrder("o1", nullptr, nullptr, 10)}));
  cardButton(screen, 0, "Aprovar")->clicked();
  ASSERT_TRUE(snackShows("Não foi possível registrar a decisão. Tente novamente."));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  ASSERT_NE(screen.list(), nullptr);
  EXPECT_EQ(screen.list()->rowCount(), 1u);
  // The buttons rest while the decision is pending, so the wait is for them to come back and allow
  // another try.
  ASSERT_TRUE(test::pumpUntil([&] { return cardButton(screen, 0, "Aprovar")->get_sensitive(); }));
}

TEST_F(RewardApprovalsTest, OrdersWithoutIdOfferNoDecision) {
  Json order = pendingOrder("x", Json{{"fullName", "Sem Id"}}, nullptr, 5);
  // Without an id there is no order to name in the moderate path, so the card is shown with
  // neither button.
  order.erase("_id");
  ManagerRewardApprovalsScreen& screen = openWith(Json::array({order}));
  EXPECT_EQ(cardButton(screen, 0, "Aprovar"), nullptr);
  EXPECT_EQ(cardButton(screen, 0, "Recusar"), nullptr);
}

TEST_F(RewardApprovalsTest, PullingPastTheTopOrF5ReloadsAndAFailedLoadIsNoEmptyQueue) {
  ManagerRewardApprovalsScreen& screen = openWith(Json::array({pendingOrder("o1", nullptr, nullptr, 10)}));
  ASSERT_NE(screen.pull(), nullptr);
  // Counted after opening, so the fetch made by openWith is not mistaken for a reload.
  const size_t before = requestsTo("GET", "/ecommerce/admin/pending-approvals");
  g_signal_emit_by_name(screen.pull()->scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/ecommerce/admin/pending-approvals") == before + 1; }));
  // The first refresh has to finish before F5 is pressed, so that the two reloads stay separate
  // and are counted one by one.
  ASSERT_TRUE(test::pumpUntil([&] { return screen.pull() && !screen.pull()->refreshing(); }));

  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free releases the event's window, so the event needs a reference of its own; without
  // it the screen's window would lose one it still needs.
  event->key.window = GDK_WINDOW(g_object_ref(screen.get_window()->gobj()));
  event->key.keyval = GDK_KEY_F5;
  // Delivers the key press straight to the screen widget, so the test doesn't depend on keyboard
  // focus.
  gtk_widget_event(GTK_WIDGET(screen.gobj()), event);
  gdk_event_free(event);
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/ecommerce/admin/pending-approvals") == before + 2; }));

  backend.on("GET", "/ecommerce/admin/pending-approvals", Reply::json(500, Json::object()));
  // A new session begins before the failing fetch. The screen then offers a retry with its own
  // message, which must differ from the one for an empty queue.
  test::await(sl().get<services::AuthService>()->logout());
  signIn(kManager);
  test::await(provider().fetchPendingApprovals());
  ASSERT_TRUE(test::pumpUntil([&] { return screen.retryButton() != nullptr; }));
  EXPECT_EQ(screen.messageText(), "Não foi possível carregar. Atualize para tentar novamente.");
  backend.on("GET", "/ecommerce/admin/pending-approvals", Reply::json(200, Json::array()));
  screen.retryButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return screen.messageText() == "Nenhuma solicitação pendente."; }));
}

TEST_F(RewardApprovalsTest, ABuyersCorporateRequestReachesTheQueueAndARejectionGivesTheCoinsBack) {
  test::installShopAdminSampleData(backend);
  // The stores belong to the sample data, so they are looked up after it is installed and checked
  // before use.
  auto users = test::DemoUserStore::of(backend);
  auto orders = test::ShopOrderStore::of(backend);
  ASSERT_TRUE(users && orders);
  // Asks the server for the buyer's balance with a client and token of its own, leaving the
  // manager's session alone. The user may be wrapped in "user" or be the whole reply. A missing
  // balance reads as -1, which fails the check for at least 20 coins.
  auto coinsOnServer = [&] {
    http::Client client;
    http::Request request("GET", backend.baseUrl() + "/auth/me");
    request.addHeader("Authorization", "Bearer demo-token-b2b-user");
    http::Response reply = test::await(client.send(std::move(request)));
    EXPECT_EQ(reply.status(), 200);
    const Json me = Json::parse(reply.body());
    const Json& user = me.contains("user") ? me["user"] : me;
    return user.value("coins", std::int64_t(-1));
  };
  const std::int64_t before = coinsOnServer();
  ASSERT_GE(before, 20);

  test::await(provider().fetchPendingApprovals());
  ManagerRewardApprovalsScreen& screen = show(std::make_unique<ManagerRewardApprovalsScreen>());
  ASSERT_TRUE(test::pumpUntil([&] { return screen.list() != nullptr; }));
  // Kept as a baseline and also as an index: with 2 rows before, the new order is the third card,
  // at index 2.
  const std::size_t shown = screen.list()->rowCount();
  EXPECT_EQ(shown, 2u);

  // Bruno redeems a corporate reward: it waits for Carla.
  const Json dayOff{{"_id", "acme-p3"}, {"name", "Day Off no Aniversário"}, {"price", 20}, {"category", "corporate"}};
  // Placed directly in the store, since the signed-in session is the manager's. The 20 coins are
  // taken at once, while the order is still waiting for approval.
  auto placed = orders->place(*users->byId("b2b-user"), dayOff, 1, backend.baseUrl());
  ASSERT_TRUE(placed.order) << placed.refusal.error;
  EXPECT_EQ(coinsOnServer(), before - 20);
  g_signal_emit_by_name(screen.pull()->scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  ASSERT_TRUE(test::pumpUntil([&] { return screen.list() && screen.list()->rowCount() == shown + 1; }));

  Gtk::Button* reject = cardButton(screen, shown, "Recusar");
  ASSERT_NE(reject, nullptr);
  reject->clicked();
  Gtk::Widget* dialog = topDialog(screen);
  ASSERT_NE(dialog, nullptr);
  textViewIn(*dialog)->get_buffer()->set_text("Sem datas livres");
  buttonIn(*dialog, "Recusar")->clicked();
  ASSERT_TRUE(snackShows("Solicitação recusada e moedas devolvidas ao aluno."));
  // The full price is back, so the balance equals the one read before the purchase.
  EXPECT_EQ(coinsOnServer(), before);
  auto decided = orders->find((*placed.order)["_id"].get<std::string>());
  ASSERT_TRUE(decided);
  EXPECT_EQ((*decided)["status"], "rejected");
  EXPECT_EQ((*decided)["rejectionReason"], "Sem datas livres");
  ASSERT_TRUE(test::pumpUntil([&] { return screen.list() && screen.list()->rowCount() == shown; }));

  // A decided order is refused the second time.
  EXPECT_FALSE(test::await(provider().moderateOrder((*placed.order)["_id"].get<std::string>(), "approved")));
  // The provider only answers false; the server's reason for the refusal is found in the log.
  EXPECT_TRUE(logs.contains("Pedido já moderado."));
}

}  // namespace
}  // namespace quorlen::app
