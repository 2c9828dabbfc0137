/*
 * Checks the colour functions against tables of codes and hues, then drives a real wheel widget
 * with hand-made pointer events. Parsing, acceptance and saving are checked separately, because a
 * text can parse without being an accepted code. The wheel has to be laid out in a shown window
 * first, and the events then run in order, since the same motion is handled before the release and
 * refused after it.
 */
#include "app/console/branding_colors.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "app/console/color_wheel_picker.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// In each code the highest channel is D9 and the lowest 21, and the hue moves the one between. At
// 280, red stands two thirds of the way up: 33 + 184 * 2/3 is about 155, or 9B.
TEST(BrandingColors, HuesGiveTheWheelsCodes) {
  struct Case {
    double hue;
    const char* code;
  };
  for (const Case& c : std::vector<Case>{
           {0, "#D92121"}, {90, "#7DD921"}, {180, "#21D9D9"}, {270, "#7D21D9"}, {280, "#9B21D9"}, {300, "#D921D9"}}) {
    SCOPED_TRACE(c.hue);
    const ui::Color color = BrandingColors::fromHue(c.hue);
    EXPECT_EQ(BrandingColors::toHex(color), c.code);
    EXPECT_EQ(color.alpha(), 255);
  }
  // A code's hue goes back to the wheel.
  EXPECT_NEAR(*BrandingColors::hueOf("#7D21D9"), 270, 0.5);
  // Grey has no hue and gives 0, the same as red; a text that does not parse gives an empty result
  // instead.
  EXPECT_EQ(*BrandingColors::hueOf("#808080"), 0);
  EXPECT_FALSE(BrandingColors::hueOf("roxo"));
}

TEST(BrandingColors, CodesParseAcceptAndSaveByTheirRules) {
  struct Case {
    std::string code;
    std::optional<std::uint32_t> argb;
    bool accepted;
    std::string saved;
  };
  // Three digits are doubled, so #abc is AABBCC, and six get an alpha of FF. Five digits get the
  // same FF in front, which reads as 0x0FF12345 with an alpha of 0F. Saving rewrites just the
  // three-digit codes, in upper case; the others here keep their text.
  const std::vector<Case> cases = {
      {"#6A1B9A", 0xFF6A1B9A, true, "#6A1B9A"},
      {"6a1b9a", 0xFF6A1B9A, false, "6a1b9a"},
      {"#6a1b9a", 0xFF6A1B9A, true, "#6a1b9a"},
      {"#abc", 0xFFAABBCC, true, "#AABBCC"},
      {"#ABC", 0xFFAABBCC, true, "#AABBCC"},
      // Other lengths are read as they stand: a parse, but no accepted code.
      {"#12345", 0x0FF12345, false, "#12345"},
      {"#80FF0000", 0x80FF0000, false, "#80FF0000"},
      {"#GGGGGG", std::nullopt, false, "#GGGGGG"},
      {"", std::nullopt, false, ""},
      {"#", std::nullopt, false, "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto parsed = BrandingColors::parseHexColor(c.code);
    ASSERT_EQ(parsed.has_value(), c.argb.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->argb(), *c.argb);
    }
    EXPECT_EQ(BrandingColors::isAcceptedCode(c.code), c.accepted);
    EXPECT_EQ(BrandingColors::savedCode(c.code), c.saved);
  }
}

TEST(BrandingColors, DarkColoursWarn) {
  struct Case {
    const char* code;
    double luminance;
    bool warns;
  };
  // The values are WCAG relative luminance: for #D50000, red 213/255 is about 0.665 once linear,
  // and times 0.2126 that gives 0.141. The limit for a warning lies between 0.142 and 0.38.
  for (const Case& c : std::vector<Case>{{"#6A1B9A", 0.062, true},
                                         {"#D50000", 0.142, true},
                                         {"#00B0FF", 0.38, false},
                                         {"#abc", 0.48, false},
                                         {"#000000", 0, true},
                                         {"#FFFFFF", 1, false}}) {
    SCOPED_TRACE(c.code);
    EXPECT_NEAR(BrandingColors::luminance(*BrandingColors::parseHexColor(c.code)), c.luminance, 0.01);
    EXPECT_EQ(BrandingColors::hasContrastWarning(c.code), c.warns);
  }
  EXPECT_FALSE(BrandingColors::hasContrastWarning("não é cor"));
}

// The wheel's pointer handlers, called as GTK calls them.
class WheelProbe : public ColorWheelPicker {
 public:
  using ColorWheelPicker::ColorWheelPicker;
  bool press(GdkEventButton* event) { return on_button_press_event(event); }
  bool drag(GdkEventMotion* event) { return on_motion_notify_event(event); }
  bool release(GdkEventButton* event) { return on_button_release_event(event); }
};

TEST(ColorWheelPicker, PointsGiveAnglesAndOnlyNewHuesRedraw) {
  struct Case {
    double x, y, hue;
  };
  // The angle is taken about (60, 60) and runs clockwise, since y grows downwards: (60, 110) is
  // below and gives 90. Distance plays no part.
  for (const Case& c : std::vector<Case>{{110, 60, 0},
                                         {60, 110, 90},
                                         {10, 60, 180},
                                         {60, 10, 270},
                                         {60, 60, 0},
                                         // Beyond the control, as a drag goes on outside it.
                                         {-500, 60, 180},
                                         {60, 900, 90},
                                         {300, 300, 45}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_NEAR(ColorWheelPicker::hueAt(c.x, c.y), c.hue, 1e-9);
  }

  std::vector<double> given;
  Gtk::Window window;
  WheelProbe wheel([&](double hue) { given.push_back(hue); }, 280);
  window.add(wheel);
  window.show_all();
  ASSERT_TRUE(test::pumpUntil([&] { return wheel.get_allocated_width() == ColorWheelPicker::kSize; }));
  EXPECT_EQ(wheel.get_allocated_height(), ColorWheelPicker::kSize);

  // Press above the centre, drag far to the left of the control, release, move again.
  GdkEventButton press{};
  press.type = GDK_BUTTON_PRESS;
  press.button = 1;
  press.x = 60;
  press.y = 0;
  EXPECT_TRUE(wheel.press(&press));
  GdkEventMotion motion{};
  motion.type = GDK_MOTION_NOTIFY;
  motion.x = -40;
  motion.y = 60;
  motion.state = GDK_BUTTON1_MASK;
  EXPECT_TRUE(wheel.drag(&motion));
  // The copy keeps the press's position, so a release that picked a hue would add a third value,
  // 270, to `given`.
  GdkEventButton release = press;
  release.type = GDK_BUTTON_RELEASE;
  wheel.release(&release);
  EXPECT_FALSE(wheel.drag(&motion));
  EXPECT_EQ(given, (std::vector<double>{270, 180}));

  // The picks were reported but not stored: the wheel still has the 280 it was built with, so this
  // asks for no redraw. Its owner has to pass a picked hue back through setHue().
  wheel.setHue(280);
  EXPECT_EQ(wheel.redrawRequests(), 0);
  wheel.setHue(270);
  EXPECT_EQ(wheel.redrawRequests(), 1);
  EXPECT_EQ(wheel.hue(), 270);
}

}  // namespace
}  // namespace quorlen::app
