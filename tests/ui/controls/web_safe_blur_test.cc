#include "app/core/controls/web_safe_blur.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::app {
namespace {

using namespace std::chrono_literals;

struct Rgb {
  int r, g, b;
};

Rgb pixel(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
  const unsigned char* p = surface->get_data() + y * surface->get_stride() + x * 4;
  return {p[2], p[1], p[0]};
}

// A solid colour, painted in full on each draw; counts its draws.
class Swatch : public Gtk::DrawingArea {
 public:
  explicit Swatch(Rgb colour) : colour_(colour) {}
  void setColour(Rgb colour) {
    colour_ = colour;
    queue_draw();
  }
  int draws = 0;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    ++draws;
    cr->set_source_rgb(colour_.r / 255.0, colour_.g / 255.0, colour_.b / 255.0);
    cr->paint();
    return true;
  }

 private:
  Rgb colour_;
};

// The backdrop: black on the left half, a colour on the right half.
class SplitBackdrop : public Gtk::DrawingArea {
 public:
  void setRight(Rgb colour) {
    right_ = colour;
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int w = get_allocated_width();
    cr->set_source_rgb(0, 0, 0);
    cr->rectangle(0, 0, w / 2, get_allocated_height());
    cr->fill();
    cr->set_source_rgb(right_.r / 255.0, right_.g / 255.0, right_.b / 255.0);
    cr->rectangle(w / 2, 0, w - w / 2, get_allocated_height());
    cr->fill();
    return true;
  }

 private:
  Rgb right_{255, 255, 255};
};

// A 300x200 window: the split backdrop under a 120x80 glass card at
// (90, 60) whose middle holds a 20x20 red child. The split runs at x = 150.
class GlassOverBackdropTest : public ::testing::Test {
 protected:
  GlassOverBackdropTest() {
    glass.set_halign(Gtk::ALIGN_START);
    glass.set_valign(Gtk::ALIGN_START);
    glass.set_margin_start(90);
    glass.set_margin_top(60);
    glass.set_size_request(120, 80);
    child.set_size_request(20, 20);
    child.set_halign(Gtk::ALIGN_CENTER);
    child.set_valign(Gtk::ALIGN_CENTER);
    glass.add(child);
    overlay.add(backdrop);
    overlay.add_overlay(glass);
    window.add(overlay);
    window.set_default_size(300, 200);
    window.show_all();
    EXPECT_TRUE(test::pumpUntil([&] { return glass.get_mapped() && glass.blurCount() > 0; }, 120s));
  }

  Gtk::Window window;
  Gtk::Overlay overlay;
  SplitBackdrop backdrop;
  WebSafeBlur glass{6, 12};
  Swatch child{{255, 0, 0}};
};

TEST_F(GlassOverBackdropTest, BlursWhatIsBehindInsideTheRoundedAreaOnly) {
  ASSERT_EQ(overlay.get_allocated_width(), 300);
  auto shot = test::widgetImage(overlay);

  // Above the card the split stays sharp.
  EXPECT_EQ(pixel(shot, 149, 30).r, 0);
  EXPECT_EQ(pixel(shot, 150, 30).r, 255);
  // The card's corner outside its radius shows the backdrop untouched.
  EXPECT_EQ(pixel(shot, 91, 61).r, 0);

  // Inside the card (below its child) the split is a soft ramp of grey.
  const int y = 130;
  std::vector<int> ramp;
  for (int x = 130; x <= 170; ++x) ramp.push_back(pixel(shot, x, y).g);
  for (std::size_t i = 1; i < ramp.size(); ++i) {
    EXPECT_GE(ramp[i], ramp[i - 1]) << "x " << 130 + i;
    EXPECT_LT(ramp[i] - ramp[i - 1], 40) << "x " << 130 + i;
  }
  EXPECT_GT(pixel(shot, 149, y).g, 70);
  EXPECT_LT(pixel(shot, 150, y).g, 200);
  // Far from the split, the tint lightens black a little.
  const Rgb tinted = pixel(shot, 100, y);
  EXPECT_GT(tinted.g, 0);
  EXPECT_LT(tinted.g, 60);

  // The child is drawn sharp on top and is not part of what is blurred:
  // no red spreads around it.
  const Rgb centre = pixel(shot, 150, 100);
  EXPECT_EQ(centre.r, 255);
  EXPECT_EQ(centre.g, 0);
  for (int x : {132, 168}) {
    const Rgb around = pixel(shot, x, 100);
    EXPECT_NEAR(around.r, around.g, 2) << x;
  }
}

TEST_F(GlassOverBackdropTest, BlursAgainOnlyWhenTheBackdropChanges) {
  const unsigned first = glass.blurCount();
  test::widgetImage(overlay);
  test::widgetImage(overlay);
  EXPECT_EQ(glass.blurCount(), first);

  // The child alone repaints: the backdrop behind it did not change.
  const int childDraws = child.draws;
  child.setColour({0, 0, 255});
  ASSERT_TRUE(test::pumpUntil([&] { return child.draws > childDraws; }, 120s));
  bool settled = false;  // runs after every check the repaint may have scheduled
  Glib::signal_idle().connect_once([&] { settled = true; }, Glib::PRIORITY_LOW);
  ASSERT_TRUE(test::pumpUntil([&] { return settled; }, 120s));
  EXPECT_EQ(glass.blurCount(), first);

  // The backdrop turns blue on the right: blurred again, once.
  backdrop.setRight({0, 0, 255});
  ASSERT_TRUE(test::pumpUntil([&] { return glass.blurCount() > first; }, 120s));
  auto shot = test::widgetImage(overlay);
  const Rgb right = pixel(shot, 200, 130);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r, 60);
  EXPECT_EQ(glass.blurCount(), first + 1);
}

TEST(WebSafeBlurTest, BlursOnlyTheLayersBelowIt) {
  Gtk::Overlay overlay;
  Gtk::Label main("main"), below("below"), hidden("hidden"), above("above");
  WebSafeBlur glass(10, 8);
  Gtk::Box holder;
  WebSafeBlur nested(10, 8);
  holder.add(nested);
  overlay.add(main);
  overlay.add_overlay(below);
  overlay.add_overlay(hidden);
  overlay.add_overlay(holder);
  overlay.add_overlay(glass);
  overlay.add_overlay(above);
  overlay.show_all();
  hidden.hide();

  EXPECT_EQ(glass.backdropLayers(), (std::vector<Gtk::Widget*>{&main, &below, &holder}));
  // Inside an overlay child: what lies under that child.
  EXPECT_EQ(nested.backdropLayers(), (std::vector<Gtk::Widget*>{&main, &below}));

  // Inside the main child the control is itself part of the backdrop.
  Gtk::Overlay outer;
  Gtk::Box page;
  WebSafeBlur inPage(10, 8);
  page.add(inPage);
  outer.add(page);
  EXPECT_TRUE(inPage.backdropLayers().empty());
  Gtk::Box plain;
  WebSafeBlur alone(10, 8);
  plain.add(alone);
  EXPECT_TRUE(alone.backdropLayers().empty());
}

TEST(WebSafeBlurTest, PaintsRoundedTintUnderItsChild) {
  Gtk::OffscreenWindow window;
  WebSafeBlur blur(15, 20);
  Gtk::Label label("Glass");
  blur.add(label);
  blur.set_size_request(100, 60);
  window.add(blur);
  window.show_all();
  test::pumpPending();

  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 100, 60);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(blur.gobj()), cr->cobj());
  surface->flush();
  auto alphaAt = [&](int x, int y) { return surface->get_data()[y * surface->get_stride() + x * 4 + 3]; };
  EXPECT_GT(alphaAt(50, 5), 0);  // tinted inside
  EXPECT_EQ(alphaAt(0, 0), 0);   // corner clipped by the radius
  EXPECT_GT(blur.tintAlpha(), WebSafeBlur(10).tintAlpha());
}

}  // namespace
}  // namespace quorlen::app
