#include "app/core/controls/app_network_image.h"

#include <fstream>

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include "platform/http/client.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

std::string png(int width, int height) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
  pixbuf->fill(0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

class AppNetworkImageTest : public ::testing::Test {
 protected:
  AppNetworkImageTest() {
    AppNetworkImage::clearCache();
    AppNetworkImage::setClient(&client);
  }
  ~AppNetworkImageTest() override {
    AppNetworkImage::setClient(nullptr);
    AppNetworkImage::clearCache();
  }

  test::TestBackend backend;
  http::Client client;
};

TEST_F(AppNetworkImageTest, PlaceholderThenImageAndOneFetchForTwoWidgetsDecodedAtDisplaySize) {
  backend.on("GET", "/pics/a.png", test::Reply::bytes(200, png(400, 200), "image/png"));
  std::string url = backend.baseUrl() + "/pics/a.png";
  AppNetworkImage first(url, 40, 40, "image-x-generic-symbolic", 8);
  AppNetworkImage second(url, 40, 40, "image-x-generic-symbolic");
  EXPECT_TRUE(first.showsSpinner());
  EXPECT_TRUE(second.showsSpinner());

  ASSERT_TRUE(test::pumpUntil([&] { return first.showsImage() && second.showsImage(); }));
  // Cover fit: scaled so the short side fills the box, then cropped to it.
  EXPECT_EQ(first.pixbuf()->get_width(), 40);
  EXPECT_EQ(first.pixbuf()->get_height(), 40);

  AppNetworkImage third(url, 40, 40, "image-x-generic-symbolic");
  EXPECT_TRUE(third.showsImage());
  test::pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(backend.requestCount(), 1u);
}

TEST_F(AppNetworkImageTest, VideoOrMissingAddressShowsPlaceholderWithoutRequest) {
  std::vector<std::optional<std::string>> urls = {std::nullopt,
                                                  std::string(),
                                                  backend.baseUrl() + "/v/clip.mp4",
                                                  backend.baseUrl() + "/v/CLIP.MP4",
                                                  backend.baseUrl() + "/v/clip.webm",
                                                  backend.baseUrl() + "/v/clip.Mov"};
  for (const auto& url : urls) {
    AppNetworkImage image(url, 20, 20, "camera-video-symbolic");
    EXPECT_TRUE(image.showsPlaceholder()) << url.value_or("(none)");
  }
  test::pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(AppNetworkImageTest, FailedLoadShowsPlaceholderAndLogsOnce) {
  backend.on("GET", "/missing.png", test::Reply::text(404, "gone"));
  backend.on("GET", "/broken.png", test::Reply::bytes(200, "not an image at all", "image/png"));
  for (const char* path : {"/missing.png", "/broken.png"}) {
    test::LogCapture logs;
    std::string url = backend.baseUrl() + path + "?X-Sig=secret";
    AppNetworkImage image(url, 20, 20, "image-x-generic-symbolic");
    ASSERT_TRUE(test::pumpUntil([&] { return image.showsPlaceholder(); })) << path;
    EXPECT_FALSE(image.pixbuf());
    std::string expected = "for URL: " + backend.baseUrl() + path;
    EXPECT_TRUE(logs.contains("Image load error: ")) << logs.joined();
    EXPECT_TRUE(logs.contains(expected)) << logs.joined();
    EXPECT_FALSE(logs.contains("secret")) << logs.joined();
  }
}

}  // namespace
}  // namespace quorlen::app
