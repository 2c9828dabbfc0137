#include <gtest/gtest.h>

#include <gtkmm/window.h>

#include "app/commerce/shoppable_button.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

TEST(ShoppableButtonTest, APillThatSlidesInAndOnlyRunsItsCallback) {
  int taps = 0;
  Gtk::Window window;
  ShoppableButton button([&] { ++taps; });
  window.add(button);
  EXPECT_FALSE(button.get_reveal_child());
  window.show_all();
  ASSERT_TRUE(test::pumpUntil([&] { return button.get_child_revealed(); }));
  EXPECT_EQ(button.get_transition_type(), Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  EXPECT_EQ(button.button().get_accessible()->get_name(), "COMPRAR AGORA");

  button.button().clicked();
  button.button().clicked();
  EXPECT_EQ(taps, 2);
  window.remove();
}

}  // namespace
}  // namespace quorlen::app
