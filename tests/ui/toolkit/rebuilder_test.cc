/*
 * Checks a widget that builds its content with a callback and builds it again when something the
 * callback watched changes. A test hands the Rebuilder to nav(), which puts it in a window and
 * triggers the first build, and keeps a plain reference for reading the count and content.
 * Changing a notifier only marks a rebuild as pending; it is carried out when the main loop is
 * pumped, so pumpPending() has to come before the new content is checked. The last test covers
 * listeners tied to the life of an ordinary widget.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/error_hook.h"
#include "platform/ui/state/value_notifier.h"
#include "platform/ui/widgets/rebuilder.h"
#include "platform/ui/widgets/widget_lifetime.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"

namespace quorlen::ui {
namespace {

struct Counter : ValueNotifier<int> {
  Counter() : ValueNotifier<int>(0) {}
};

// Gives an empty string when there is no content or when it is not a label, as the cast yields
// null in both cases.
std::string labelText(Rebuilder& r) {
  auto* label = dynamic_cast<Gtk::Label*>(r.content());
  return label ? std::string(label->get_text()) : "";
}

class RebuilderTest : public ShellTest {};

TEST_F(RebuilderTest, BuildsWhenInAWindowAndCoalescesBurstsIntoOneRebuild) {
  Counter counter;
  auto rebuilder = std::make_unique<Rebuilder>([&](Rebuilder& self) {
    self.watch(counter);
    return std::make_unique<Gtk::Label>(std::to_string(counter.value()));
  });
  Rebuilder& r = *rebuilder;
  EXPECT_EQ(r.buildCount(), 0u);
  nav().push(std::move(rebuilder));
  EXPECT_EQ(r.buildCount(), 1u);
  EXPECT_EQ(labelText(r), "0");

  counter.setValue(1);
  counter.setValue(2);
  counter.setValue(3);
  // Three changes have caused no build yet. The single pending one reads the value when it runs,
  // so it shows 3 and skips 1 and 2.
  EXPECT_EQ(r.buildCount(), 1u);
  EXPECT_TRUE(r.rebuildPending());
  test::pumpPending();
  EXPECT_EQ(r.buildCount(), 2u);
  EXPECT_EQ(labelText(r), "3");
}

TEST_F(RebuilderTest, WatchesAreRedeclaredByEachBuild) {
  Counter a, b;
  bool useA = true;
  auto rebuilder = std::make_unique<Rebuilder>([&](Rebuilder& self) {
    self.watch(useA ? static_cast<ChangeNotifier&>(a) : b);
    return std::make_unique<Gtk::Label>(useA ? "a" : "b");
  });
  Rebuilder& r = *rebuilder;
  nav().push(std::move(rebuilder));
  useA = false;
  // The first build watched a, so this still triggers a rebuild. That build watches only b, which
  // makes the count 2; the next change of a leaves it there, and the change of b makes it 3.
  a.setValue(1);
  test::pumpPending();
  EXPECT_EQ(labelText(r), "b");
  a.setValue(2);  // no longer read by the builder
  test::pumpPending();
  EXPECT_EQ(r.buildCount(), 2u);
  b.setValue(1);
  test::pumpPending();
  EXPECT_EQ(r.buildCount(), 3u);
}

TEST_F(RebuilderTest, RebuildTriggeredFromAChildsOwnHandlerIsSafe) {
  Counter counter;
  Gtk::Button* button = nullptr;
  auto rebuilder = std::make_unique<Rebuilder>([&](Rebuilder& self) {
    self.watch(counter);
    auto b = std::make_unique<Gtk::Button>("tap " + std::to_string(counter.value()));
    b->signal_clicked().connect([&counter, raw = b.get()] {
      counter.setValue(counter.value() + 1);
      // The handler goes on using its button after the notification.
      raw->set_label("tapped");
    });
    button = b.get();
    return b;
  });
  Rebuilder& r = *rebuilder;
  nav().push(std::move(rebuilder));
  Gtk::Button* first = button;
  // The click changes the counter, and with it requests a rebuild, while the handler is still
  // using this button. The old button therefore has to stay alive until the handler returns.
  first->clicked();
  test::pumpPending();
  // The old button may be destroyed by now, so only its address is compared.
  EXPECT_NE(button, first);
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(r.content())->get_label(), "tap 1");
}

TEST_F(RebuilderTest, ReadsAndWatchesStateHoldersFromTheScope) {
  scope.registerFactory<Counter>([] { return std::make_shared<Counter>(); });
  auto rebuilder = std::make_unique<Rebuilder>(
      [](Rebuilder& self) { return std::make_unique<Gtk::Label>(std::to_string(self.watch<Counter>().value())); });
  Rebuilder& r = *rebuilder;
  nav().push(std::move(rebuilder));
  EXPECT_EQ(labelText(r), "0");
  // The scope hands out the same Counter that the builder watched, otherwise the label would stay
  // at 0.
  scope.get<Counter>().setValue(5);
  test::pumpPending();
  EXPECT_EQ(labelText(r), "5");
}

TEST_F(RebuilderTest, AFailingBuildKeepsWhatIsShown) {
  int reported = 0;
  // The hook refers to a local of this test, so it has to be reset before the test ends.
  async::setErrorHook([&](std::exception_ptr, std::string_view) { ++reported; });
  Counter counter;
  auto rebuilder = std::make_unique<Rebuilder>([&](Rebuilder& self) -> std::unique_ptr<Gtk::Widget> {
    // Watching comes before the throw, so the failed build has still declared its interest and the
    // change to 2 can rebuild.
    self.watch(counter);
    if (counter.value() == 1) throw std::runtime_error("bad data");
    return std::make_unique<Gtk::Label>(std::to_string(counter.value()));
  });
  Rebuilder& r = *rebuilder;
  nav().push(std::move(rebuilder));
  counter.setValue(1);
  test::pumpPending();
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(labelText(r), "0");
  counter.setValue(2);  // still watched after the failure
  test::pumpPending();
  async::resetErrorHook();
  EXPECT_EQ(labelText(r), "2");
}

TEST_F(RebuilderTest, WidgetLifetimeListenersEndWithTheWidget) {
  Counter counter;
  int calls = 0;
  auto label = std::make_unique<Gtk::Label>("x");
  WidgetLifetime::listen(*label, counter, [&] { ++calls; });
  EXPECT_EQ(WidgetLifetime::listenerCount(*label), 1u);
  counter.setValue(1);
  label.reset();
  counter.setValue(2);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(counter.hasListeners());
}

}  // namespace
}  // namespace quorlen::ui
