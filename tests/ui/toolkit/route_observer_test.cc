/*
 * Checks the notices a navigator sends about its stack, at two levels. RecordingObserver writes
 * down each change as the navigator reports it, with the route and its neighbour. RouteObserver is
 * registered next to it and turns the same changes into calls on the RouteAware objects subscribed
 * to single routes, which write to a shared log. Routes must be pushed before they can be
 * subscribed to, and the fixture does both for A, B and C.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route_observer.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"

namespace quorlen::ui {
namespace {

using Events = std::vector<std::string>;

std::string nameOf(const Route* r) { return r ? r->name() : "-"; }

class RecordingObserver : public NavigatorObserver {
 public:
  void didPush(Route& route, Route* previous) override { add("push", route, previous); }
  void didPop(Route& route, Route* previous) override { add("pop", route, previous); }
  void didReplace(Route& newRoute, Route& oldRoute) override { add("replace", newRoute, &oldRoute); }
  void didRemove(Route& route, Route* previous) override { add("remove", route, previous); }
  Events events;

 private:
  // An entry reads like pop(C,B): the route concerned, then the other one, with "-" where there is
  // none.
  void add(const char* what, Route& route, Route* other) {
    events.push_back(std::string(what) + "(" + route.name() + "," + nameOf(other) + ")");
  }
};

class RecordingAware : public RouteAware {
 public:
  RecordingAware(std::string name, Events& log) : name_(std::move(name)), log_(log) {}
  void didPush() override { log_.push_back(name_ + ":push"); }
  void didPop() override { log_.push_back(name_ + ":pop"); }
  void didPushNext() override { log_.push_back(name_ + ":pushNext"); }
  void didPopNext() override { log_.push_back(name_ + ":popNext"); }

 private:
  std::string name_;
  Events& log_;
};

// Stack A, B, C, each with a subscribed RouteAware; both observers on the
// navigator.
class RouteObserverTest : public ShellTest {
 protected:
  RouteObserverTest() {
    // Observers are added before the first push, so that the recorder also sees A arrive.
    nav().addObserver(recorder);
    nav().addObserver(routes);
    for (const char* name : {"A", "B", "C"}) {
      Route& r = nav().push(page(name), named(name));
      aware.emplace(name, RecordingAware(name, awareLog));
      // Subscribes the object stored in the map, whose address stays the same as more names are
      // added.
      routes.subscribe(aware.at(name), r);
    }
  }

  RecordingObserver recorder;
  RouteObserver routes;
  Events awareLog;
  std::map<std::string, RecordingAware> aware;
};

TEST_F(RouteObserverTest, SubscribingReportsThePushAndLaterPushesCoverThePage) {
  EXPECT_EQ(recorder.events, (Events{"push(A,-)", "push(B,A)", "push(C,B)"}));
  // B is pushed before its own object is subscribed, so A hears that it is covered before B hears
  // of its push.
  EXPECT_EQ(awareLog, (Events{"A:push", "A:pushNext", "B:push", "B:pushNext", "C:push"}));
}

struct Case {
  const char* name;
  std::function<void(Navigator&)> op;
  Events observed;
  Events aware;
};

TEST_F(RouteObserverTest, EveryStackChangeNotifiesObserversAndRouteAwarePages) {
  // When the top leaves, the page it uncovers is told before the leaving one: B:popNext, then
  // C:pop. Removing B from the middle uncovers nothing, since C still covers A, so only B hears of
  // it.
  const Case cases[] = {
      {"push",
       [](Navigator& n) {
         n.push(ShellTest::page("D"), RouteSettings{"D", {}});
       },
       {"push(D,C)"},
       {"C:pushNext"}},
      {"pop", [](Navigator& n) { n.pop(); }, {"pop(C,B)"}, {"B:popNext", "C:pop"}},
      {"replace",
       [](Navigator& n) {
         n.replace(ShellTest::page("D"), RouteSettings{"D", {}});
       },
       {"replace(D,C)"},
       {"C:pop"}},
      {"removeAllAndPush",
       [](Navigator& n) {
         // D goes on top first and then the old pages are removed from the top down. None of them
         // is uncovered on the way, so no popNext appears.
         n.removeAllAndPush(ShellTest::page("D"), RouteSettings{"D", {}});
       },
       {"push(D,C)", "remove(C,B)", "remove(B,A)", "remove(A,-)"},
       {"C:pushNext", "C:pop", "B:pop", "A:pop"}},
      {"remove middle", [](Navigator& n) { n.removeRoute(n.routeAt(1)); }, {"remove(B,A)"}, {"B:pop"}},
      {"remove top", [](Navigator& n) { n.removeRoute(n.routeAt(2)); }, {"remove(C,B)"}, {"B:popNext", "C:pop"}},
      {"popUntil first",
       [](Navigator& n) { n.popUntil([](const Route& r) { return r.isFirst(); }); },
       {"pop(C,B)", "pop(B,A)"},
       {"B:popNext", "C:pop", "A:popNext", "B:pop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh A, B, C stack for every case.
    nav().removeAllAndPush(page("A"), named("A"));
    nav().push(page("B"), named("B"));
    nav().push(page("C"), named("C"));
    // Subscriptions end with their routes, so the new routes need new ones. Subscribing logs a
    // push, which is why the logs are cleared only afterwards.
    for (size_t i = 0; i < 3; ++i) routes.subscribe(aware.at(nav().routeAt(i).name()), nav().routeAt(i));
    recorder.events.clear();
    awareLog.clear();

    c.op(nav());
    EXPECT_EQ(recorder.events, c.observed);
    EXPECT_EQ(awareLog, c.aware);
  }
}

TEST_F(RouteObserverTest, SubscriptionsEndWithTheRouteOrOnUnsubscribe) {
  Route& c = *nav().top();
  nav().pop();
  EXPECT_EQ(routes.subscriberCount(c), 0u);

  routes.unsubscribe(aware.at("B"));
  awareLog.clear();
  // D covers and uncovers B, which would log pushNext and popNext if B were still subscribed.
  nav().push(page("D"), named("D"));
  nav().pop();
  EXPECT_TRUE(awareLog.empty());
}

TEST_F(RouteObserverTest, AnAwarePageMayUnsubscribeWhileBeingNotified) {
  struct OneShot : RouteAware {
    RouteObserver* observer = nullptr;
    int covered = 0;
    void didPushNext() override {
      ++covered;
      // Unsubscribes while the observer is calling it. Pushing D counts once, and pushing E finds
      // no subscription, so the count stays 1.
      observer->unsubscribe(*this);
    }
  } oneShot;
  oneShot.observer = &routes;
  routes.subscribe(oneShot, *nav().top());
  nav().push(page("D"), named("D"));
  nav().pop();
  nav().push(page("E"), named("E"));
  EXPECT_EQ(oneShot.covered, 1);
}

}  // namespace
}  // namespace quorlen::ui
