#include "platform/ui/widgets/widget_lifetime.h"

#include <memory>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/widgets/widget_disposal.h"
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

// A label that says when its C++ object goes.
class CountedLabel : public Gtk::Label {
 public:
  explicit CountedLabel(int& alive) : alive_(alive) { ++alive_; }
  ~CountedLabel() override { --alive_; }

 private:
  int& alive_;
};

// Managed children (ours, and those GTK made and gtkmm wrapped) are
// destroyed when taken out; a child its C++ owner holds is only taken out.
TEST(WidgetDisposal, DestroysManagedChildrenAndLeavesOwnedOnesToTheirOwner) {
  int alive = 0;
  Gtk::Box box;
  auto* managed = Gtk::make_managed<CountedLabel>(alive);
  auto owned = std::make_unique<CountedLabel>(alive);
  box.add(*managed);
  box.add(*owned);
  sigc::connection handler = managed->signal_size_allocate().connect([](Gtk::Allocation&) {});
  ASSERT_EQ(alive, 2);
  WidgetDisposal::takeOutChildren(box);
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(handler.connected());
  EXPECT_TRUE(box.get_children().empty());
  EXPECT_EQ(owned->get_parent(), nullptr);
  // Still whole: it can go in again.
  box.add(*owned);
  EXPECT_EQ(owned->get_parent(), &box);
  owned.reset();
  EXPECT_EQ(alive, 0);

  // A button's own label, made by GTK.
  Gtk::Button button("x");
  Gtk::Widget* label = button.get_child();
  ASSERT_NE(label, nullptr);
  GObject* object = G_OBJECT(label->gobj());
  g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
  WidgetDisposal::takeOutChild(button);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(button.get_child(), nullptr);
  WidgetDisposal::takeOutChild(button);
}

}  // namespace
}  // namespace quorlen::ui
