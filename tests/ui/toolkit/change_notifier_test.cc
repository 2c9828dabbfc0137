/*
 * Checks how listeners are called, dropped and shielded from one another, first on the plain
 * notifier and then on the one that holds a value. A listener stays registered as long as its
 * handle is alive and connected, so the tests keep handles in named variables and end
 * registrations by scope or by disconnecting. The recorded calls show both order and count.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/error_hook.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/value_notifier.h"

namespace quorlen::ui {
namespace {

TEST(ChangeNotifier, ListenersRunInOrderUntilTheirHandleGoes) {
  ChangeNotifier notifier;
  std::vector<std::string> calls;
  auto a = notifier.addListener([&] { calls.push_back("a"); });
  {
    auto b = notifier.addListener([&] { calls.push_back("b"); });
    notifier.notifyListeners();
  }
  // The handle of "b" died with the block, so this pass reaches "a" alone.
  notifier.notifyListeners();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a"}));
  a.disconnect();
  EXPECT_FALSE(notifier.hasListeners());
}

TEST(ChangeNotifier, ListenersMayRemoveThemselvesAndOthersOrAddNewOnesWhileNotified) {
  ChangeNotifier notifier;
  std::vector<std::string> calls;
  // Declared ahead of the listeners because the first one captures all three by reference.
  ListenerHandle self, later, added;
  self = notifier.addListener([&] {
    calls.push_back("self");
    self.disconnect();
    later.disconnect();
    added = notifier.addListener([&] { calls.push_back("added"); });
  });
  later = notifier.addListener([&] { calls.push_back("later"); });
  notifier.notifyListeners();
  // "later" was disconnected before its turn came, and "added" joined during the pass, so neither
  // runs until a new pass starts.
  EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
  notifier.notifyListeners();
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
}

TEST(ChangeNotifier, AThrowingListenerIsReportedAndTheOthersStillRun) {
  std::vector<std::string> reported;
  async::setErrorHook([&](std::exception_ptr e, std::string_view) { reported.push_back(async::describe(e)); });
  ChangeNotifier notifier;
  int after = 0;
  auto bad = notifier.addListener([] { throw std::runtime_error("listener broke"); });
  auto good = notifier.addListener([&] { ++after; });
  notifier.notifyListeners();
  // The hook writes to a local vector, so it is removed before an ASSERT can leave the test early.
  async::resetErrorHook();
  EXPECT_EQ(after, 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("listener broke"), std::string::npos);
}

TEST(ChangeNotifier, HandleMayOutliveItsNotifier) {
  ListenerHandle handle;
  {
    ChangeNotifier notifier;
    handle = notifier.addListener([] {});
    EXPECT_TRUE(handle.connected());
  }
  // The notifier died first, and the handle must notice it: disconnecting afterwards may not touch
  // the dead notifier.
  EXPECT_FALSE(handle.connected());
  handle.disconnect();
}

// Has no operator==, so two values of it cannot be compared.
struct NoEquality {
  int n = 0;
};

TEST(ValueNotifier, NotifiesOnlyOnRealChangesUnlessTheTypeHasNoEquality) {
  ValueNotifier<std::string> text("a");
  int textChanges = 0;
  auto l1 = text.addListener([&] { ++textChanges; });
  // The first "a" equals the initial value and the second "b" repeats the one before, which leaves
  // two changes: to "b" and back to "a".
  for (const char* value : {"a", "b", "b", "a"}) text.setValue(value);
  EXPECT_EQ(textChanges, 2);
  EXPECT_EQ(text.value(), "a");

  ValueNotifier<NoEquality> raw;
  int rawChanges = 0;
  auto l2 = raw.addListener([&] { ++rawChanges; });
  raw.setValue(NoEquality{});
  raw.setValue(NoEquality{});
  EXPECT_EQ(rawChanges, 2);
}

TEST(ValueNotifier, ListenersSeeTheNewValue) {
  ValueNotifier<int> count(1);
  int seen = 0;
  // Reads the notifier instead of a passed value, so the new value must be stored before listeners
  // are called.
  auto l = count.addListener([&] { seen = count.value(); });
  count.setValue(7);
  EXPECT_EQ(seen, 7);
}

}  // namespace
}  // namespace quorlen::ui
