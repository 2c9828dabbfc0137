#include "app/core/controls/web_safe_blur.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>

#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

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
