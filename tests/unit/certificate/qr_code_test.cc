#include "app/learning/qr_code.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cairomm/surface.h>
#include <string>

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
  const std::string texts[] = {
      "https://app.quorlen.com/api/b2b/compliance/validate/b7c1e0a94f3d2c58",
      "https://app.quorlen.com/api/b2b/compliance/validate/",
      "http://127.0.0.1:43123/api/b2b/compliance/validate/a%2Fb%20c%3F%23",
      std::string(300, 'x'),
  };
  int n = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::optional<QrCode> code = QrCode::encode(text);
    ASSERT_TRUE(code);
    // The page's tile at its own size, and on a display scaled by two.
    EXPECT_EQ(drawAndDecode(*code, 110, 1, dir.path() / (std::to_string(n++) + ".png")), text + "\n");
    EXPECT_EQ(drawAndDecode(*code, 110, 2, dir.path() / (std::to_string(n++) + ".png")), text + "\n");
  }
}

TEST(QrCodeTest, ATextTooLongForAnyVersionGivesNone) {
  EXPECT_FALSE(QrCode::encode(std::string(4000, 'x')));
  std::optional<QrCode> largest = QrCode::encode(std::string(2300, 'x'));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), 177);
}

}  // namespace
}  // namespace quorlen::app
