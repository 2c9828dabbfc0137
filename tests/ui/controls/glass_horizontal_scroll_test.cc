/*
 * Puts a shelf of 2 or 20 cards in a 400-pixel window and checks when its arrows show and where a
 * step leaves it. The show helper builds the shelf through make and runs the main loop until the
 * list has been laid out, because offsets have no range before that. The tests then move the list
 * through its own adjustment or through the arrows, and read the result back from that adjustment.
 */
#include "app/core/controls/glass_horizontal_scroll.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// A shelf of fixed-width cards in a shown window 400 pixels wide.
class GlassHorizontalScrollTest : public ::testing::Test {
 protected:
  // Takes the shelf out of the window before deleting it, then runs what is still queued while the
  // window exists.
  ~GlassHorizontalScrollTest() override {
    window.remove();
    shelf.reset();
    test::pumpPending();
  }

  static Gtk::Border padding(int all) {
    Gtk::Border border;
    border.set_left(all);
    border.set_right(all);
    border.set_top(all);
    border.set_bottom(all);
    return border;
  }

  // Two cards ask for 2 x 110 = 220 pixels plus padding, well under 400, while twenty ask for at
  // least 2200 and must scroll. The 180 is the height the first test reads back.
  std::unique_ptr<GlassHorizontalScroll> make(int cards) {
    return std::make_unique<GlassHorizontalScroll>(
        cards,
        [](int index) {
          auto card = std::make_unique<Gtk::Label>("Card " + std::to_string(index));
          card->set_size_request(110, 100);
          return card;
        },
        180, padding(12));
  }

  GlassHorizontalScroll& show(int cards) {
    shelf = make(cards);
    // Without this the window would stretch the shelf to its own height of 300, and the check for
    // 180 would fail.
    shelf->set_valign(Gtk::ALIGN_START);
    window.set_default_size(400, 300);
    window.add(*shelf);
    window.show_all();
    EXPECT_TRUE(test::pumpUntil([&] { return adjustment()->get_page_size() > 0; }));
    test::pumpPending();
    return *shelf;
  }

  Glib::RefPtr<Gtk::Adjustment> adjustment() { return shelf->list().get_hadjustment(); }
  double maxOffset() { return adjustment()->get_upper() - adjustment()->get_page_size(); }

  Gtk::Window window;
  std::unique_ptr<GlassHorizontalScroll> shelf;
};

TEST_F(GlassHorizontalScrollTest, CardsThatFitShowNoArrows) {
  show(2);
  EXPECT_FALSE(shelf->leftArrowShown());
  EXPECT_FALSE(shelf->rightArrowShown());
  EXPECT_FALSE(shelf->leftArrow().get_visible());
  EXPECT_FALSE(shelf->rightArrow().get_visible());
  EXPECT_EQ(shelf->get_allocated_height(), 180);
}

TEST_F(GlassHorizontalScrollTest, ArrowsFollowThePosition) {
  show(20);
  ASSERT_GT(maxOffset(), 266);
  EXPECT_FALSE(shelf->leftArrowShown());
  EXPECT_TRUE(shelf->rightArrowShown());
  EXPECT_TRUE(shelf->rightArrow().get_visible());
  EXPECT_FALSE(shelf->leftArrow().get_visible());

  // A drag or the wheel moves the list the same way.
  adjustment()->set_value(maxOffset() / 2);
  EXPECT_TRUE(shelf->leftArrowShown());
  EXPECT_TRUE(shelf->rightArrowShown());

  adjustment()->set_value(maxOffset());
  EXPECT_TRUE(shelf->leftArrowShown());
  EXPECT_FALSE(shelf->rightArrowShown());
  EXPECT_TRUE(shelf->leftArrow().get_visible());
  EXPECT_FALSE(shelf->rightArrow().get_visible());

  adjustment()->set_value(0);
  EXPECT_FALSE(shelf->leftArrowShown());
  EXPECT_TRUE(shelf->rightArrowShown());
}

TEST_F(GlassHorizontalScrollTest, ArrowStepsAreClampedToTheEnds) {
  show(20);
  // Being 100 short of the end is less than one step of 266, so an unclamped click would overshoot
  // by 166. The value is read right after the click, which needs animations to be off.
  adjustment()->set_value(maxOffset() - 100);
  shelf->rightArrow().clicked();
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), maxOffset());
  adjustment()->set_value(100);
  shelf->leftArrow().clicked();
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), 0);
  shelf->scrollBy(GlassHorizontalScroll::kStep);
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), 266);
}

TEST_F(GlassHorizontalScrollTest, AnimatedStepEndsOnTheEnd) {
  auto settings = Gtk::Settings::get_default();
  settings->property_gtk_enable_animations() = true;
  show(20);
  adjustment()->set_value(maxOffset() - 100);
  shelf->rightArrow().clicked();
  EXPECT_TRUE(shelf->scrolling());
  ASSERT_TRUE(test::pumpUntil([&] { return !shelf->scrolling(); }));
  // The settings object is shared by the whole process, and the other tests expect a click to land
  // at once.
  settings->property_gtk_enable_animations() = false;
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), maxOffset());
  EXPECT_FALSE(shelf->rightArrowShown());
}

TEST_F(GlassHorizontalScrollTest, StepBeforeLayoutDoesNothing) {
  shelf = make(20);
  // The shelf has no layout yet, so neither call may start a scroll or leave an offset that would
  // show once the window lays it out.
  shelf->scrollBy(GlassHorizontalScroll::kStep);
  shelf->rightArrow().clicked();
  EXPECT_FALSE(shelf->scrolling());
  window.set_default_size(400, 300);
  window.add(*shelf);
  window.show_all();
  ASSERT_TRUE(test::pumpUntil([&] { return adjustment()->get_page_size() > 0; }));
  EXPECT_DOUBLE_EQ(adjustment()->get_value(), 0);
  EXPECT_TRUE(shelf->rightArrowShown());
}

TEST_F(GlassHorizontalScrollTest, ArrowsAreNamed) {
  show(20);
  EXPECT_FALSE(shelf->leftArrow().get_accessible()->get_name().empty());
  EXPECT_FALSE(shelf->rightArrow().get_accessible()->get_name().empty());
}

}  // namespace
}  // namespace quorlen::app
