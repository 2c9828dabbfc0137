#include "platform/ui/widgets/widget_lifetime.h"

#include <memory>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/ui/navigation/navigator.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"

namespace quorlen::ui {
namespace {

class WidgetLifetimeTest : public ShellTest {
 protected:
  // A page whose button stands for a control deep inside it.
  Gtk::Button& pushPage() {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* button = Gtk::make_managed<Gtk::Button>("x");
    box->pack_start(*button);
    nav().push(std::move(box));
    return *button;
  }
};

TEST_F(WidgetLifetimeTest, PageShownWhileItsRouteIsOnTheStack) {
  Gtk::Button& home = pushPage();
  Gtk::Button& middle = pushPage();
  Gtk::Button& top = pushPage();
  EXPECT_TRUE(WidgetLifetime::pageShown(home));
  EXPECT_TRUE(WidgetLifetime::pageShown(middle)) << "covered, not gone";
  EXPECT_TRUE(WidgetLifetime::pageShown(top));

  nav().pop();
  // Popped pages live until the next idle; they already count as gone.
  EXPECT_FALSE(WidgetLifetime::pageShown(top));
  nav().removeRoute(nav().routeAt(1));
  EXPECT_FALSE(WidgetLifetime::pageShown(middle));
  EXPECT_TRUE(WidgetLifetime::pageShown(home));
  test::pumpPending();

  Gtk::Button loose("never on a navigator");
  EXPECT_FALSE(WidgetLifetime::pageShown(loose));
}

TEST_F(WidgetLifetimeTest, APageOfANestedNavigatorFollowsItsOwnStack) {
  auto inner = std::make_unique<Navigator>();
  Navigator& nested = *inner;
  nav().push(std::move(inner));
  auto first = std::make_unique<Gtk::Label>("first");
  Gtk::Label& firstLabel = *first;
  nested.push(std::move(first));
  auto second = std::make_unique<Gtk::Label>("second");
  Gtk::Label& secondLabel = *second;
  nested.push(std::move(second));
  EXPECT_TRUE(WidgetLifetime::pageShown(secondLabel));
  nested.pop();
  EXPECT_FALSE(WidgetLifetime::pageShown(secondLabel)) << "the outer page holding the navigator is still shown";
  EXPECT_TRUE(WidgetLifetime::pageShown(firstLabel));
  test::pumpPending();
}

}  // namespace
}  // namespace quorlen::ui
