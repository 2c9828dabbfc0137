/*
 * Checks a button that fades and slides in when first shown, with the toolkit's animations off and
 * on. With them off it is at once fully visible and clicks reach the callback; with them on, it is
 * destroyed before it is ever clicked, to show that the window's later frames do without it.
 */
#include <memory>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include "app/commerce/shoppable_button.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;
using Entrance = ui::EntranceAnimation;

// Turns the toolkit's animations on or off for one scope (UI tests run with
// them off).
class ShoppableAnimationSetting {
 public:
  explicit ShoppableAnimationSetting(bool on) { set(on); }
  // Goes back to off, the default of these tests, even when an assertion leaves the scope early;
  // the setting is shared by the whole process.
  ~ShoppableAnimationSetting() { set(false); }

 private:
  static void set(bool on) { Gtk::Settings::get_default()->property_gtk_enable_animations() = on; }
};

TEST(ShoppableButtonTest, TapsRunOnlyTheCallbackAndTheEntranceFollowsTheAnimationSetting) {
  for (const bool animations : {false, true}) {
    SCOPED_TRACE(animations ? "animations on" : "animations off");
    ShoppableAnimationSetting setting(animations);
    int taps = 0;
    Gtk::Window window;
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    window.add(box);
    auto button = std::make_unique<ShoppableButton>([&] { ++taps; });
    box.pack_start(*button, Gtk::PACK_SHRINK);
    button->show();
    EXPECT_FALSE(Entrance::running(*button)) << "it enters when it is first shown";
    window.show_all();
    ASSERT_TRUE(button->get_mapped());
    EXPECT_EQ(button->get_accessible()->get_name(), "COMPRAR AGORA");
    EXPECT_EQ(button->textLabel().get_text(), "COMPRAR AGORA");

    if (!animations) {
      EXPECT_FALSE(Entrance::running(*button));
      EXPECT_DOUBLE_EQ(button->get_opacity(), 1);
      button->clicked();
      button->clicked();
      EXPECT_EQ(taps, 2);
      continue;
    }
    // Gone while it slides in: later frames of the window never reach it.
    ASSERT_TRUE(Entrance::running(*button));
    EXPECT_DOUBLE_EQ(button->get_opacity(), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return button->get_opacity() > 0 || !Entrance::running(*button); }));
    box.remove(*button);
    button.reset();
    Gtk::Label probe("·");
    box.pack_start(probe);
    probe.show();
    // A second animation in the same window needs its frames, so its end proves that they kept
    // coming after the button was destroyed.
    Entrance::play(probe, {Entrance::Effect::Fade, 50ms});
    ASSERT_TRUE(test::pumpUntil([&] { return !Entrance::running(probe); }));
    EXPECT_EQ(taps, 0);
  }
}

}  // namespace
}  // namespace quorlen::app
