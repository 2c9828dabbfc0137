#include "platform/ui/widgets/glyph_image.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/ui/widgets/entry_glyph.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::ui {
namespace {

// What a picture holds: its painted pixels, where they lie and whether all
// of them are of one colour.
struct Ink {
  int painted = 0;
  int outside = 0;  // painted pixels outside the glyph's square
  int offColour = 0;
};

// `data` holds four bytes a pixel: cairo's premultiplied BGRA, or a
// pixbuf's straight RGBA.
Ink inkOf(const unsigned char* data, int stride, int width, int height, bool premultipliedBgra, const Gdk::RGBA& colour,
          int x0, int y0, int size) {
  Ink ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = data + y * stride + x * 4;
      const int alpha = p[3];
      if (alpha < 128) continue;
      ++ink.painted;
      if (x < x0 || y < y0 || x >= x0 + size || y >= y0 + size) ++ink.outside;
      const double full = premultipliedBgra ? alpha : 255.0;
      const double r = (premultipliedBgra ? p[2] : p[0]) / full;
      const double g = p[1] / full;
      const double b = (premultipliedBgra ? p[0] : p[2]) / full;
      if (std::abs(r - colour.get_red()) > 0.1 || std::abs(g - colour.get_green()) > 0.1 ||
          std::abs(b - colour.get_blue()) > 0.1)
        ++ink.offColour;
    }
  }
  return ink;
}

class GlyphImageTest : public ::testing::Test {
 protected:
  GlyphImageTest() {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
    window_.add(box_);
    window_.show_all();
  }
  ~GlyphImageTest() override { Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_); }

  void style(const std::string& css) { css_->load_from_data(css); }

  Glib::RefPtr<Gtk::CssProvider> css_;
  Gtk::Window window_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
};

// Every glyph is drawn inside its square, in the colour CSS gives images
// (also for a state), neither blank nor a filled block.
TEST_F(GlyphImageTest, EveryGlyphIsDrawnInItsSquareInTheImagesCssColour) {
  style("image.probe { color: #d01010; } image.probe:disabled { color: #1030c0; }");
  const Glyph glyphs[] = {Glyph::Back,     Glyph::Language, Glyph::Mail,   Glyph::Lock,
                          Glyph::LockOpen, Glyph::Company,  Glyph::Offline};
  for (const Glyph glyph : glyphs) {
    for (const int size : {16, 48}) {
      for (const bool sensitive : {true, false}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(glyph)) + " at " + std::to_string(size) +
                     (sensitive ? "" : ", insensitive"));
        GlyphImage image(glyph, size);
        image.get_style_context()->add_class("probe");
        // A holder wider than the glyph: the glyph is centred in it.
        image.set_size_request(size + 10, size + 4);
        image.set_halign(Gtk::ALIGN_START);
        image.set_sensitive(sensitive);
        box_.pack_start(image, Gtk::PACK_SHRINK);
        image.show();
        ASSERT_TRUE(test::pumpUntil([&] { return image.get_allocated_width() == size + 10; }));
        auto picture = test::widgetImage(image);
        const Gdk::RGBA colour(sensitive ? "#d01010" : "#1030c0");
        const Ink ink = inkOf(picture->get_data(), picture->get_stride(), picture->get_width(), picture->get_height(),
                              true, colour, 5, 2, size);
        const int area = size * size;
        EXPECT_GT(ink.painted, area / 12);
        EXPECT_LT(ink.painted, area / 2);
        EXPECT_EQ(ink.outside, 0);
        EXPECT_EQ(ink.offColour, 0);
        box_.remove(image);
      }
    }
  }
}

// An entry's glyph is a picture in the colour of the entry's icon node,
// painted again when that colour changes, and crisp at the entry's scale.
TEST_F(GlyphImageTest, AnEntrysGlyphFollowsTheColourOfItsIconNode) {
  style("entry.probe image.left { color: #10a020; }");
  Gtk::Entry entry;
  entry.get_style_context()->add_class("probe");
  EntryGlyph glyph(entry, Gtk::ENTRY_ICON_PRIMARY, Glyph::Mail);
  box_.pack_start(entry, Gtk::PACK_SHRINK);
  entry.show();
  ASSERT_TRUE(test::pumpUntil([&] { return entry.get_mapped(); }));

  auto inkNow = [&](const Gdk::RGBA& colour) {
    GIcon* icon = gtk_entry_get_icon_gicon(entry.gobj(), GTK_ENTRY_ICON_PRIMARY);
    EXPECT_TRUE(icon && GDK_IS_PIXBUF(icon));
    if (!icon || !GDK_IS_PIXBUF(icon)) return Ink{};
    GdkPixbuf* picture = GDK_PIXBUF(icon);
    const int pixels = EntryGlyph::kSize * entry.get_scale_factor();
    EXPECT_EQ(gdk_pixbuf_get_width(picture), pixels);
    EXPECT_EQ(gdk_pixbuf_get_n_channels(picture), 4);
    return inkOf(gdk_pixbuf_get_pixels(picture), gdk_pixbuf_get_rowstride(picture), gdk_pixbuf_get_width(picture),
                 gdk_pixbuf_get_height(picture), false, colour, 0, 0, pixels);
  };
  const Ink green = inkNow(Gdk::RGBA("#10a020"));
  EXPECT_GT(green.painted, 20);
  EXPECT_EQ(green.offColour, 0);

  // Another scheme: the theme's rules change under the entry.
  style("entry.probe image.left { color: #c02080; }");
  ASSERT_TRUE(test::pumpUntil([&] { return inkNow(Gdk::RGBA("#c02080")).offColour == 0; }));
  EXPECT_GT(inkNow(Gdk::RGBA("#c02080")).painted, 20);
  // The entry draws it where an icon goes: its text starts after it.
  GdkRectangle area{};
  gtk_entry_get_icon_area(entry.gobj(), GTK_ENTRY_ICON_PRIMARY, &area);
  EXPECT_EQ(area.width, EntryGlyph::kSize);
}

}  // namespace
}  // namespace quorlen::ui
