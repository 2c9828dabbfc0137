/*
 * Encodes texts as QR codes, draws them into PNG files and has the external zbarimg program read
 * them back, so that the drawn pixels are checked and not just the module matrix. A text goes
 * through QrCode::encode, then drawAndDecode writes the picture into a temporary directory and
 * returns what the reader printed. The length limit is checked from the encoder's answer alone,
 * without a drawing.
 */
#include "app/learning/qr_code.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cairomm/surface.h>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// What zbarimg reads from a PNG: the symbols' texts, one a line.
std::string decodeQrImage(const std::filesystem::path& png) {
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const std::string file = png.string();
  // The first -S option turns off all symbologies and the second turns QR back on, so their order
  // matters. GLib needs the closing nullptr to find the end of the list.
  const gchar* argv[] = {"zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file.c_str(), nullptr};
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                &out, &err, &status, &error);
  std::string text = ran ? out : "";
  if (!ran) {
    ADD_FAILURE() << "zbarimg did not run: " << error->message;
    g_error_free(error);
  }
  g_free(out);
  g_free(err);
  return text;
}

std::string drawAndDecode(const QrCode& code, double side, double scale, const std::filesystem::path& png) {
  // A side of 110 at scale 2 gives 220 pixels, while draw still works in page units.
  const int pixels = static_cast<int>(side * scale);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, pixels, pixels);
  auto cr = Cairo::Context::create(surface);
  cr->scale(scale, scale);
  code.draw(cr, side);
  surface->write_to_png(png.string());
  return decodeQrImage(png);
}

TEST(QrCodeTest, TheDrawnTileReadsBackAsTheEncodedText) {
  test::TempDir dir;
  struct Case {
    std::string text;
    // Scales of the page's 110-unit tile it must read back at: one device
    // pixel per module is below what a reader resolves.
    std::vector<double> scales;
  };
  const Case cases[] = {
      {"https://app.quorlen.com/api/b2b/compliance/validate/b7c1e0a94f3d2c58", {1, 2, 3}},
      {"https://app.quorlen.com/api/b2b/compliance/validate/", {1, 2}},
      {"http://127.0.0.1:43123/api/b2b/compliance/validate/a%2Fb%20c%3F%23", {1, 2}},
      {std::string(300, 'x'), {2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<QrCode> code = QrCode::encode(c.text);
    ASSERT_TRUE(code);
    for (double scale : c.scales) {
      // The counter gives each drawing its own file. zbarimg ends a symbol's text with a line
      // break, hence the added "\n".
      EXPECT_EQ(drawAndDecode(*code, 110, scale, dir.path() / (std::to_string(n++) + ".png")), c.text + "\n")
          << "scale " << scale;
    }
  }
}

TEST(QrCodeTest, ATextTooLongForAnyVersionGivesNone) {
  EXPECT_FALSE(QrCode::encode(std::string(4000, 'x')));
  std::optional<QrCode> largest = QrCode::encode(std::string(2300, 'x'));
  ASSERT_TRUE(largest);
  // Version 40 is the largest QR size: 17 + 4 * 40 = 177 modules a side.
  EXPECT_EQ(largest->size(), 177);
}

}  // namespace
}  // namespace quorlen::app
