/*
 * Drives a Navigator through its stack operations and checks the route names, the page on show and
 * the results handed back to callers. Pages come from ShellTest::page, and most tests use the
 * shell's navigator, reached through nav(). Stack changes and results are checked straight after
 * the call, whereas the back bar, dialogs and deferred destruction are checked after the main loop
 * has been pumped. Tests that loop over cases bring the stack back to a known state, or work out
 * what they expect from its current depth.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/navigator_key.h"
#include "platform/ui/overlays/dialogs.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::ui {
namespace {

using Names = std::vector<std::string>;

class NavigatorTest : public ShellTest {};

TEST_F(NavigatorTest, StackOperationsShowOnlyTheTopPage) {
  nav().push(page("A"), named("A"));
  EXPECT_FALSE(nav().canPop());
  EXPECT_FALSE(nav().pop());  // the first page stays
  nav().push(page("B"), named("B"));
  nav().push(page("C"), named("C"));
  EXPECT_EQ(nav().routeNames(), (Names{"A", "B", "C"}));
  EXPECT_EQ(visibleText(), "C");

  EXPECT_TRUE(nav().pop());
  EXPECT_EQ(visibleText(), "B");

  // The stack is A, B here, and only the top is exchanged, which gives A, D.
  nav().replace(page("D"), named("D"));
  EXPECT_EQ(nav().routeNames(), (Names{"A", "D"}));
  EXPECT_EQ(visibleText(), "D");

  nav().push(page("E"), named("E"));
  // From A, D, E this pops E and then D, and stops at A because the predicate accepts it.
  nav().popUntil([](const Route& r) { return r.isFirst(); });
  EXPECT_EQ(nav().routeNames(), (Names{"A"}));
  EXPECT_EQ(visibleText(), "A");

  nav().push(page("F"), named("F"));
  nav().removeAllAndPush(page("G"), named("G"));
  EXPECT_EQ(nav().routeNames(), (Names{"G"}));
  EXPECT_EQ(nav().depth(), 1u);
  EXPECT_EQ(visibleText(), "G");
  EXPECT_TRUE(nav().top()->isCurrent());
  EXPECT_TRUE(nav().top()->isFirst());
}

// Every page above the first has a way back: its own marked control, or the
// navigator's bar. The back keys use the page's control when it has one, and
// leave the stack alone while a modal is open or on the first page.
TEST_F(NavigatorTest, EveryPushedPageHasAWayBackByBarOrKeys) {
  nav().push(page("A"), named("A"));
  test::pumpPending();
  EXPECT_FALSE(nav().backBarShown()) << "the first page has nowhere to go back to";
  pressKey(window, GDK_KEY_Escape);
  EXPECT_EQ(nav().routeNames(), (Names{"A"}));

  nav().push(page("B"), named("B"));
  test::pumpPending();
  EXPECT_TRUE(nav().backBarShown());
  EXPECT_TRUE(nav().backBarButton().get_mapped());
  EXPECT_EQ(nav().backBarButton().get_accessible()->get_name(), "Voltar");
  // The bar's button goes through the same stack as pop(): B leaves and A, as the first page,
  // needs no bar.
  nav().backBarButton().clicked();
  EXPECT_EQ(nav().routeNames(), (Names{"A"}));
  test::pumpPending();
  EXPECT_FALSE(nav().backBarShown());

  // A page with its own back control: no bar, and the keys press that control.
  auto own = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* back = Gtk::make_managed<Gtk::Button>("<");
  // The mark is what makes the navigator leave out its own bar and send the back keys to this
  // button. The button's handler only counts, so Escape raises the count and the stack stays as it
  // is.
  Navigator::markBackControl(*back);
  int pressed = 0;
  back->signal_clicked().connect([&] { ++pressed; });
  own->pack_start(*back, Gtk::PACK_SHRINK);
  nav().push(std::move(own), named("Own"));
  test::pumpPending();
  EXPECT_FALSE(nav().backBarShown());
  pressKey(window, GDK_KEY_Escape);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(nav().routeNames(), (Names{"A", "Own"}));
  // Hidden, it no longer counts: the bar comes back.
  back->hide();
  test::pumpPending();
  EXPECT_TRUE(nav().backBarShown());
  back->show();
  test::pumpPending();
  EXPECT_FALSE(nav().backBarShown());
  // Takes Own off again, so that each key case below starts from A alone.
  nav().pop();

  struct Case {
    const char* name;
    guint key;
    GdkModifierType modifiers;
    bool pops;
  };
  // Modifiers take part in the match: Left needs Alt, and Escape stops working as a back key once
  // Ctrl is held.
  const Case cases[] = {
      {"Escape", GDK_KEY_Escape, GdkModifierType(0), true},
      {"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, true},
      {"Left alone", GDK_KEY_Left, GdkModifierType(0), false},
      {"Ctrl+Escape", GDK_KEY_Escape, GDK_CONTROL_MASK, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nav().push(page("C"), named("C"));
    test::pumpPending();
    pressKey(window, c.key, c.modifiers);
    EXPECT_EQ(nav().routeNames(), c.pops ? (Names{"A"}) : (Names{"A", "C"}));
    // A key that did nothing has left C on the stack, so it is popped here to give the next case A
    // alone again.
    if (!c.pops) nav().pop();
    test::pumpPending();
  }

  // Escape closes an open modal, never the page under it.
  nav().push(page("D"), named("D"));
  test::pumpPending();
  auto dialog = showDialog<int>(*shell, [](DialogHandle<int>) { return std::make_unique<Gtk::Label>("modal"); });
  test::pumpPending();
  ASSERT_EQ(shell->modalCount(), 1u);
  // The first Escape is used up by the modal and D stays; the second finds no modal and pops D.
  pressKey(window, GDK_KEY_Escape);
  test::pumpPending();
  EXPECT_EQ(shell->modalCount(), 0u);
  EXPECT_EQ(nav().routeNames(), (Names{"A", "D"}));
  pressKey(window, GDK_KEY_Escape);
  EXPECT_EQ(nav().routeNames(), (Names{"A"}));
}

// A page that asks on its first map where it stands (the sign-in page's back
// arrow) sees the stack as the operation leaves it.
TEST_F(NavigatorTest, APageThatReplacesOthersFirstMapsInTheirPlace) {
  struct Case {
    const char* operation;
    std::vector<std::string> pushed;
    bool clear;
  };
  const std::vector<Case> cases = {
      {"replace the only page", {"A"}, false},
      {"replace the top page", {"B", "C"}, false},
      {"clear the stack", {"D", "E"}, true},
  };
  // The stack is carried over from case to case. The first replaces A and leaves one page; the
  // second pushes B and C on it and replaces C, so the depth stays 3; the third grows it to 5 and
  // clears it to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    for (const auto& name : c.pushed) nav().push(page(name), named(name));
    test::pumpPending();
    // Read after the pushes and before the operation: a replacement keeps the depth, and a clear
    // leaves only the new page.
    const size_t expectedDepth = c.clear ? 1 : nav().depth();
    auto fresh = page("new");
    Gtk::Widget* widget = fresh.get();
    std::optional<size_t> depthAtMap;
    std::optional<bool> firstAtMap;
    // Connected before the page is handed over, because it may be mapped inside the call itself.
    // The handler writes to locals of this iteration, which is why it is disconnected before they
    // go out of scope.
    sigc::connection mapped = widget->signal_map().connect([&, widget] {
      depthAtMap = nav().depth();
      const Route* route = Route::of(*widget);
      firstAtMap = route && route->isFirst();
    });
    if (c.clear)
      nav().removeAllAndPush(std::move(fresh), named("new"));
    else
      nav().replace(std::move(fresh), named("new"));
    test::pumpPending();
    mapped.disconnect();
    EXPECT_EQ(depthAtMap, std::optional<size_t>(expectedDepth));
    EXPECT_EQ(firstAtMap, std::optional<bool>(expectedDepth == 1));
    EXPECT_EQ(visibleText(), "new");
  }
}

TEST_F(NavigatorTest, PushForResultCompletesWithThePoppedValue) {
  nav().push(page("home"));
  auto task = nav().pushForResult<std::string>(page("picker"));
  EXPECT_FALSE(task.done());
  // The task completes within pop(), without a turn of the main loop.
  nav().pop("chosen");
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), std::optional<std::string>("chosen"));

  auto noResult = nav().pushForResult<std::string>(page("picker"));
  nav().pop();
  ASSERT_TRUE(noResult.done());
  EXPECT_EQ(noResult.result(), std::nullopt);

  // An int popped where a string was asked for counts as no result; it does not throw.
  auto wrongType = nav().pushForResult<std::string>(page("picker"));
  nav().pop(42);
  EXPECT_EQ(wrongType.result(), std::nullopt);
}

TEST_F(NavigatorTest, RemovedReplacedAndClearedPagesCompleteWithoutResult) {
  nav().push(page("home"));
  auto removed = nav().pushForResult<int>(page("removed"));
  auto replaced = nav().pushForResult<int>(page("replaced"));
  // The stack is home, removed, replaced, so index 1 is the page under the top. Its caller gets an
  // empty result, while the page above stays until the replace() below.
  nav().removeRoute(nav().routeAt(1));
  EXPECT_EQ(removed.result(), std::nullopt);
  nav().replace(page("next"));
  EXPECT_EQ(replaced.result(), std::nullopt);

  auto cleared = nav().pushForResult<int>(page("cleared"));
  nav().removeAllAndPush(page("fresh"));
  ASSERT_TRUE(cleared.done());
  EXPECT_EQ(cleared.result(), std::nullopt);
}

TEST_F(NavigatorTest, AwaitingCodeRunsAfterTheStackChanged) {
  nav().push(page("home"), named("home"));
  Names seenByCaller;
  // The navigator and the list are passed as parameters, which the coroutine frame copies.
  // Captures would live in the temporary lambda, and that is gone by the time the coroutine
  // resumes.
  auto flow = [](Navigator* nav, Names* seen) -> async::Task<void> {
    auto picked = co_await nav->pushForResult<int>(ShellTest::page("picker"), named("picker"));
    *seen = nav->routeNames();
    if (picked) nav->push(ShellTest::page("details " + std::to_string(*picked)), named("details"));
  }(&nav(), &seenByCaller);
  // Resumes the flow inside the call. By then picker is off the stack, so the flow records just
  // home and then pushes its details page on top of it.
  nav().pop(7);
  ASSERT_TRUE(flow.done());
  EXPECT_EQ(seenByCaller, (Names{"home"}));
  EXPECT_EQ(nav().routeNames(), (Names{"home", "details"}));
}

// A page that pops itself from its own button and tracks its destruction.
class SelfClosingPage : public Gtk::Box {
 public:
  // The flag is kept by reference and written by the destructor, so it must outlive the page. The
  // click handler dereferences Navigator::of, so the page has to be inside a navigator before its
  // button is clicked.
  explicit SelfClosingPage(bool& destroyed) : destroyed_(destroyed) {
    button.signal_clicked().connect([this] {
      Navigator::of(*this)->pop(std::string("saved"));
      // Still running inside the page after the pop.
      button.set_label("closing");
    });
    pack_start(button);
  }
  ~SelfClosingPage() override { destroyed_ = true; }
  Gtk::Button button{"save"};

 private:
  bool& destroyed_;
};

TEST_F(NavigatorTest, APageMayPopItselfFromItsOwnHandler) {
  nav().push(page("home"));
  bool destroyed = false;
  auto self = std::make_unique<SelfClosingPage>(destroyed);
  // The navigator takes ownership below, so this pointer is for clicking only and must not be used
  // once the main loop has run.
  SelfClosingPage* raw = self.get();
  auto result = nav().pushForResult<std::string>(std::move(self));
  raw->button.clicked();
  EXPECT_EQ(result.result(), std::optional<std::string>("saved"));
  EXPECT_EQ(nav().depth(), 1u);
  EXPECT_FALSE(destroyed);  // not inside its own handler
  // The popped page is kept until the main loop turns, which lets its click handler finish with
  // its members still alive.
  EXPECT_TRUE(test::pumpUntil([&] { return destroyed; }));
}

// A page closing itself: popped from the top, taken out from under it, and
// left alone as the first page or once it has left (a second close in the
// same turn must not take the page that is now on top).
TEST_F(NavigatorTest, ARouteLeavesFromTheTopOrFromUnderButNeverAsTheFirstNorTwice) {
  // `leaving` is the index from the bottom of the stack, `closes` is how often that route is told
  // to leave, and `after` and `shown` are the expected names and visible page. With A, B, C,
  // leaving 1 and two closes, B goes and the second close changes nothing, so C stays on show.
  struct Case {
    const char* name;
    Names stack;
    size_t leaving;
    int closes;
    Names after;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"the top page", {"A", "B", "C"}, 2, 1, {"A", "B"}, "B"},
      {"a page under the top", {"A", "B", "C"}, 1, 1, {"A", "C"}, "C"},
      {"the first of several", {"A", "B"}, 0, 1, {"A", "B"}, "B"},
      {"the only page", {"A"}, 0, 1, {"A"}, "A"},
      {"the top page closed twice", {"A", "B", "C"}, 2, 2, {"A", "B"}, "B"},
      {"a page under the top closed twice", {"A", "B", "C"}, 1, 2, {"A", "C"}, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing with the first name drops whatever the previous case left behind.
    nav().removeAllAndPush(page(c.stack.front()), named(c.stack.front()));
    for (size_t i = 1; i < c.stack.size(); ++i) nav().push(page(c.stack[i]), named(c.stack[i]));
    test::pumpPending();
    Route& route = nav().routeAt(c.leaving);
    // Both closes come before the main loop runs again, because the second one still needs the
    // Route that the first took off the stack.
    for (int i = 0; i < c.closes; ++i) route.leave();
    EXPECT_EQ(nav().routeNames(), c.after);
    EXPECT_EQ(visibleText(), c.shown);
    test::pumpPending();
  }
}

// A null page and one that already has a parent are refused before the stack is touched, so the
// depth is still 0 afterwards.
TEST_F(NavigatorTest, RejectsMissingOrAlreadyPlacedPages) {
  EXPECT_THROW(nav().push(nullptr), std::invalid_argument);
  auto placed = std::make_unique<Gtk::Label>("elsewhere");
  Gtk::Box other;
  other.add(*placed);
  EXPECT_THROW(nav().push(std::move(placed)), std::invalid_argument);
  EXPECT_EQ(nav().depth(), 0u);
}

TEST_F(NavigatorTest, ANavigatorDestroyedWithPendingResultsCompletesThemLater) {
  auto own = std::make_unique<Navigator>();
  own->push(page("home"));
  auto pending = own->pushForResult<int>(page("picker"));
  // Destruction must not resume awaiting code from inside the destructor: the task is still open
  // right after it and completes empty once the main loop runs.
  own.reset();
  EXPECT_FALSE(pending.done());
  EXPECT_TRUE(test::pumpUntil([&] { return pending.done(); }));
  EXPECT_EQ(pending.result(), std::nullopt);
}

TEST_F(NavigatorTest, IsFoundFromPagesDialogsAndThroughItsKey) {
  auto& route = nav().push(page("home"));
  // The last child is the page's "ok" button, so both lookups have to climb from a nested widget.
  Gtk::Widget& inside = *dynamic_cast<Gtk::Box&>(route.page()).get_children().back();
  EXPECT_EQ(Navigator::of(inside), &nav());
  EXPECT_EQ(Route::of(inside), &route);

  Gtk::Widget* dialogContent = nullptr;
  auto dialog = showDialog<int>(inside, [&](DialogHandle<int>) {
    auto content = std::make_unique<Gtk::Label>("dialog");
    dialogContent = content.get();
    return content;
  });
  ASSERT_NE(dialogContent, nullptr);
  EXPECT_EQ(Navigator::of(*dialogContent), &nav());
  // The dialog belongs to the navigator but lies in no route's page, hence a navigator and no
  // route.
  EXPECT_EQ(Route::of(*dialogContent), nullptr);

  NavigatorKey key;
  EXPECT_EQ(key.navigator(), nullptr);
  nav().attachKey(key);
  EXPECT_EQ(key.navigator(), &nav());
  // Code without a widget of its own reaches the root's messenger too.
  EXPECT_TRUE(SnackBar::show(*key.context(), "from a service"));
  EXPECT_EQ(shell->messenger().currentText(), "from a service");
  {
    // Attaching a second navigator takes the key over from the first. When the second is destroyed
    // the key becomes empty; it does not fall back to the shell's navigator.
    Navigator other;
    other.attachKey(key);
    EXPECT_EQ(key.navigator(), &other);
    EXPECT_EQ(key.context(), &other);
  }
  EXPECT_EQ(key.navigator(), nullptr);
}

}  // namespace
}  // namespace quorlen::ui
