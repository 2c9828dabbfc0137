#include "app/core/controls/web_safe_blur.h"

#include <gtest/gtest.h>
#include <gtkmm/glarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "tests/support/test_support.h"

// Its own program: a process that made a GL context skips the exit-time leak
// scan (it crashes or hangs while the GL driver's threads wind down).
namespace quorlen::app {
namespace {

using namespace std::chrono_literals;

TEST(WebSafeBlurTest, KeepsTheTintAloneOverAGlSurface) {
  Gtk::Window window;
  Gtk::Overlay overlay;
  Gtk::GLArea video;
  WebSafeBlur glass(15, 20);
  glass.set_size_request(100, 60);
  glass.set_halign(Gtk::ALIGN_CENTER);
  glass.set_valign(Gtk::ALIGN_CENTER);
  int glassDraws = 0;
  glass.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++glassDraws;
        return false;
      },
      true);
  overlay.add(video);
  overlay.add_overlay(glass);
  window.add(overlay);
  window.set_default_size(200, 120);
  window.show_all();
  ASSERT_TRUE(test::pumpUntil([&] { return glassDraws > 0; }, 120s));
  EXPECT_EQ(glass.blurCount(), 0u);

  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 100, 60);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(glass.gobj()), cr->cobj());
  surface->flush();
  EXPECT_GT(surface->get_data()[30 * surface->get_stride() + 50 * 4 + 3], 0);  // tinted
  EXPECT_EQ(glass.blurCount(), 0u);
}

}  // namespace
}  // namespace quorlen::app
