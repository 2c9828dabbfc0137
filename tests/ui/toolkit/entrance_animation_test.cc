/*
 * Checks entrance animations from start to end, with GTK's animation setting off and on. When it
 * is off, playing leaves the widget in its final state at once; when it is on, the widget starts
 * in its first state and the window's frame clock carries it to full opacity. Tests therefore show
 * the window and pump the main loop until the animation reports that it has stopped.
 */
#include "platform/ui/widgets/entrance_animation.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"

namespace quorlen::ui {
namespace {

using namespace std::chrono_literals;

class EntranceAnimationTest : public ::testing::Test {
 protected:
  EntranceAnimationTest() {
    window.add(box);
    window.set_default_size(200, 200);
  }
  // The settings object is shared by the whole process, so a test that turns animations on would
  // otherwise change the next one.
  ~EntranceAnimationTest() override { setAnimations(false); }

  static void setAnimations(bool on) { Gtk::Settings::get_default()->property_gtk_enable_animations() = on; }

  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
};

TEST_F(EntranceAnimationTest, OffShowsTheFinalStateAtOnce) {
  Gtk::Label label("Olá");
  box.pack_start(label);
  EntranceAnimation::play(label, {EntranceAnimation::Effect::SlideUp, 600ms, 200ms});
  EXPECT_FALSE(EntranceAnimation::running(label));
  EXPECT_DOUBLE_EQ(label.get_opacity(), 1);
}

TEST_F(EntranceAnimationTest, OnRunsOnTheFrameClockAndEndsOpaque) {
  setAnimations(true);
  for (auto effect :
       {EntranceAnimation::Effect::Fade, EntranceAnimation::Effect::SlideDown, EntranceAnimation::Effect::SlideLeft,
        EntranceAnimation::Effect::ZoomIn, EntranceAnimation::Effect::Spin}) {
    Gtk::Label label("Olá");
    box.pack_start(label);
    // Starts before the window is shown, so the first frame drawn already has the starting
    // opacity.
    EntranceAnimation::play(label, {effect, 100ms, 50ms});
    EXPECT_TRUE(EntranceAnimation::running(label));
    // A spin goes with another entrance: it never hides its widget.
    const bool fades = effect != EntranceAnimation::Effect::Spin;
    EXPECT_DOUBLE_EQ(label.get_opacity(), fades ? 0 : 1);
    window.show_all();
    // The condition runs on each poll, so a spin is checked for full opacity all the way and not
    // just at its end.
    ASSERT_TRUE(test::pumpUntil([&] {
      if (!fades) {
        EXPECT_DOUBLE_EQ(label.get_opacity(), 1);
      }
      return !EntranceAnimation::running(label);
    }));
    EXPECT_DOUBLE_EQ(label.get_opacity(), 1);
    // The label belongs to this round, so it leaves the box before the next one is packed.
    box.remove(label);
  }
}

TEST_F(EntranceAnimationTest, ElasticPassesItsPlaceThenSettlesOpaque) {
  using Curve = EntranceAnimation::Curve;
  EXPECT_DOUBLE_EQ(EntranceAnimation::progressAt(Curve::Elastic, 0), 0);
  EXPECT_DOUBLE_EQ(EntranceAnimation::progressAt(Curve::Elastic, 1), 1);
  double highest = 0;
  // Samples the curve in steps of 0.01; its peak must exceed the target by more than 5 percent,
  // and by 0.9 it must be back within 0.01 of it.
  for (int i = 0; i <= 100; ++i) highest = std::max(highest, EntranceAnimation::progressAt(Curve::Elastic, i / 100.0));
  EXPECT_GT(highest, 1.05);
  EXPECT_NEAR(EntranceAnimation::progressAt(Curve::Elastic, 0.9), 1, 0.01);

  setAnimations(true);
  Gtk::Label label("Olá");
  box.pack_start(label);
  EntranceAnimation::play(label, {EntranceAnimation::Effect::SlideUp, 100ms, 0ms, 40, Curve::Elastic});
  window.show_all();
  ASSERT_TRUE(test::pumpUntil([&] {
    // The overshoot applies to the position alone: progress may pass 1, opacity may not.
    EXPECT_LE(label.get_opacity(), 1);
    return !EntranceAnimation::running(label);
  }));
  EXPECT_DOUBLE_EQ(label.get_opacity(), 1);
}

TEST_F(EntranceAnimationTest, WidgetDestroyedWhileRunning) {
  setAnimations(true);
  window.show_all();
  auto label = std::make_unique<Gtk::Label>("Olá");
  box.pack_start(*label);
  label->show();
  // Ten seconds is long enough for the animation to be still running when its label is destroyed.
  EntranceAnimation::play(*label, {EntranceAnimation::Effect::ZoomIn, 10s});
  test::pumpUntil([&] { return label->get_mapped(); });
  box.remove(*label);
  label.reset();
  // Frames go on without the widget.
  Gtk::Label other("Outro");
  box.pack_start(other);
  other.show();
  EntranceAnimation::play(other, {EntranceAnimation::Effect::Fade, 50ms});
  // The second animation can finish only if the frame clock still ticks after the first lost its
  // widget.
  ASSERT_TRUE(test::pumpUntil([&] { return !EntranceAnimation::running(other); }));
}

}  // namespace
}  // namespace quorlen::ui
