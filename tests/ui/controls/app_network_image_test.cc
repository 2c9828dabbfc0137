/*
 * Runs AppNetworkImage against a test backend that serves chosen replies and records what was
 * asked for. A widget starts with a spinner, or with the picture if it is cached, and the tests
 * pump the main loop until it shows its image or placeholder. Client, decode hook, cache limit and
 * cache are static and so shared by all widgets, which is why the fixture resets them around each
 * test. Request counts tell a cached picture from a fetched one.
 */
#include "app/core/controls/app_network_image.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>

#include "platform/http/client.h"
#include "platform/ui/theme/widget_css.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// Encodes a picture of one colour as PNG bytes. The string is built with an explicit size because
// PNG data contains zero bytes, and the buffer, which gdk-pixbuf allocates through GLib, is
// released with g_free once copied.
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
  // This body runs before the members are destroyed, so the static client pointer is cleared while
  // client still exists. The hook and the limit are put back too, or they would leak into the next
  // test.
  ~AppNetworkImageTest() override {
    AppNetworkImage::setClient(nullptr);
    AppNetworkImage::setDecodeHook(nullptr);
    AppNetworkImage::setCacheLimit(AppNetworkImage::kCacheLimitBytes);
    AppNetworkImage::clearCache();
  }

  // Takes its own copy of the list, so begin and end belong to the same container.
  std::size_t requestsFor(const std::string& path) const {
    auto requests = backend.requests();
    return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
  }

  test::TestBackend backend;
  http::Client client;
};

TEST_F(AppNetworkImageTest, PlaceholderThenImageAndOneFetchForTwoWidgetsDecodedAtDisplaySize) {
  backend.on("GET", "/pics/a.png", test::Reply::bytes(200, png(400, 200), "image/png"));
  std::string url = backend.baseUrl() + "/pics/a.png";
  // Only the first widget has a corner radius; the two must share one fetch all the same.
  AppNetworkImage first(url, 40, 40, "image-x-generic-symbolic", 8);
  AppNetworkImage second(url, 40, 40, "image-x-generic-symbolic");
  EXPECT_TRUE(first.showsSpinner());
  EXPECT_TRUE(second.showsSpinner());

  ASSERT_TRUE(test::pumpUntil([&] { return first.showsImage() && second.showsImage(); }));
  // Cover fit: scaled so the short side fills the box, then cropped to it.
  EXPECT_EQ(first.pixbuf()->get_width(), 40);
  // 400x200 is scaled by 40/200 = 0.2 to 80x40, and 40 of the 80 columns are kept.
  EXPECT_EQ(first.pixbuf()->get_height(), 40);

  // Built after the picture has loaded, so it must show it straight from the constructor, without
  // pumping.
  AppNetworkImage third(url, 40, 40, "image-x-generic-symbolic");
  EXPECT_TRUE(third.showsImage());
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), 1u);
}

TEST_F(AppNetworkImageTest, VideoOrMissingAddressShowsPlaceholderWithoutRequest) {
  // No address, an empty one, and video endings in lower, upper and mixed case.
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
  // A request that must not happen cannot be waited for, so a round trip gives a stray one time to
  // arrive before the count.
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), 0u);
}

// GTK may hand a child a clip far larger than its box (the union of its
// children's); the placeholder's tint stays inside the box, round or square.
// The tint is the text's colour, so it shows on a light page as on a dark one.
TEST_F(AppNetworkImageTest, PlaceholderPaintsOnlyItsOwnBoxInTheTextsColour) {
  // Makes the protected on_draw callable, so the test can draw straight into its own surface
  // without a window.
  struct Drawn : AppNetworkImage {
    using AppNetworkImage::AppNetworkImage;
    using AppNetworkImage::on_draw;
  };
  for (double radius : {0.0, 8.0}) {
    SCOPED_TRACE(radius);
    Drawn image(std::nullopt, 40, 40, "camera-video-symbolic", radius);
    ui::addWidgetCss(image, "* { color: #1E3A8A; }");
    // GTK 3 ignores an allocation for a hidden widget, and warns if one is given before the
    // preferred size was asked for; hence show, measure, allocate.
    image.Gtk::Widget::show();
    int minimum = 0, natural = 0;
    image.get_preferred_width(minimum, natural);
    image.get_preferred_height(minimum, natural);
    Gtk::Allocation box(0, 0, 40, 40);
    image.size_allocate(box);
    // Starts fully transparent and is far larger than the 40x40 box, so paint that spills over
    // shows up as alpha.
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 200);
    image.on_draw(Cairo::Context::create(surface));
    surface->flush();
    auto alphaAt = [&](int x, int y) { return surface->get_data()[y * surface->get_stride() + x * 4 + 3]; };
    EXPECT_GT(alphaAt(20, 20), 0) << "the tint inside";
    // Premultiplied BGRA: 5 % of #1E3A8A.
    const unsigned char* inside = surface->get_data() + 20 * surface->get_stride() + 20 * 4;
    EXPECT_NEAR(inside[3], 13, 1);
    // Alpha is 255 * 0.05 = 12.75, red 30 * 0.05 = 1.5 and blue 138 * 0.05 = 6.9. A white tint
    // would give equal red and blue.
    EXPECT_NEAR(inside[2], 0x1E * 0.05, 1) << "red";
    EXPECT_NEAR(inside[0], 0x8A * 0.05, 1) << "blue";
    EXPECT_GT(inside[0], inside[2]) << "not white";
    EXPECT_EQ(alphaAt(100, 100), 0) << "nothing outside";
    // Five pixels right of the box, to catch a small overflow that the far point would miss.
    EXPECT_EQ(alphaAt(45, 10), 0);
  }
}

TEST_F(AppNetworkImageTest, FailedLoadShowsPlaceholderAndLogsOnce) {
  backend.on("GET", "/missing.png", test::Reply::text(404, "gone"));
  // Arrives with status 200 and an image type, so this load fails in decoding and not in the
  // request.
  backend.on("GET", "/broken.png", test::Reply::bytes(200, "not an image at all", "image/png"));
  for (const char* path : {"/missing.png", "/broken.png"}) {
    // Made anew for each path, so the second pass cannot be satisfied by messages from the first.
    test::LogCapture logs;
    std::string url = backend.baseUrl() + path + "?X-Sig=secret";
    AppNetworkImage image(url, 20, 20, "image-x-generic-symbolic");
    ASSERT_TRUE(test::pumpUntil([&] { return image.showsPlaceholder(); })) << path;
    EXPECT_FALSE(image.pixbuf());
    // The expected text ends at the path: the log names the address but must leave out its query.
    std::string expected = "for URL: " + backend.baseUrl() + path;
    EXPECT_TRUE(logs.contains("Image load error: ")) << logs.joined();
    EXPECT_TRUE(logs.contains(expected)) << logs.joined();
    EXPECT_FALSE(logs.contains("secret")) << logs.joined();
  }
}

// The program's own client: a grid's pictures of one host load side by side,
// so two stalled ones do not hold the rest back until their time limit.
TEST_F(AppNetworkImageTest, SixPicturesOfOneHostAreFetchedAtOnceWhileTheFirstStall) {
  AppNetworkImage::setClient(nullptr);
  backend.on("GET", "/stalled/:name", test::Reply::never());
  std::vector<std::unique_ptr<AppNetworkImage>> images;
  for (int i = 0; i < 6; ++i) {
    images.push_back(std::make_unique<AppNetworkImage>(backend.baseUrl() + "/stalled/" + std::to_string(i) + ".png", 20,
                                                       20, "image-x-generic-symbolic"));
  }
  auto asked = [&] {
    auto requests = backend.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.path.rfind("/stalled/", 0) == 0; });
  };
  // No request is answered yet, so the count reaches 6 only if all six are open together; with
  // fewer allowed at once it would stop short.
  ASSERT_TRUE(test::pumpUntil([&] { return asked() == 6; })) << asked() << " of 6 asked for";
  // None of them reached its time limit before the last one was asked for.
  for (const auto& image : images) EXPECT_TRUE(image->showsSpinner());
  backend.answerHeld(test::Reply::text(404, "gone"));
  ASSERT_TRUE(test::pumpUntil([&] {
    return std::all_of(images.begin(), images.end(), [](const auto& image) { return image->showsPlaceholder(); });
  }));
}

TEST_F(AppNetworkImageTest, CacheDropsTheLeastRecentlyUsedPicturesPastItsByteBound) {
  backend.on("GET", "/pics/:name", test::Reply::bytes(200, png(60, 30), "image/png"));
  auto url = [&](const char* name) { return backend.baseUrl() + "/pics/" + name; };
  auto load = [&](const char* name) {
    auto image = std::make_unique<AppNetworkImage>(url(name), 30, 30, "image-x-generic-symbolic");
    EXPECT_TRUE(test::pumpUntil([&] { return image->showsImage(); })) << name;
    return image;
  };

  auto a = load("a.png");
  // The cached copy is only the cropped picture, not the scaled 60x30 one.
  std::size_t one = gdk_pixbuf_get_byte_length(a->pixbuf()->gobj());
  EXPECT_LE(one, 30u * 30u * 4u);
  AppNetworkImage::setCacheLimit(2 * one);
  load("b.png");
  // Showing a again also makes it more recent than b, which decides what the next load evicts.
  EXPECT_TRUE(AppNetworkImage(url("a.png"), 30, 30, "image-x-generic-symbolic").showsImage());
  load("c.png");  // evicts b, the least recently shown
  EXPECT_EQ(AppNetworkImage::cacheBytes(), 2 * one);

  // Both hits are checked before b is loaded again, since that load needs room and evicts a, by
  // then the least recent.
  EXPECT_TRUE(AppNetworkImage(url("a.png"), 30, 30, "image-x-generic-symbolic").showsImage());
  EXPECT_TRUE(AppNetworkImage(url("c.png"), 30, 30, "image-x-generic-symbolic").showsImage());
  auto again = std::make_unique<AppNetworkImage>(url("b.png"), 30, 30, "image-x-generic-symbolic");
  EXPECT_TRUE(again->showsSpinner());
  ASSERT_TRUE(test::pumpUntil([&] { return again->showsImage(); }));
  EXPECT_EQ(requestsFor("/pics/a.png"), 1u);
  EXPECT_EQ(requestsFor("/pics/b.png"), 2u);
  EXPECT_EQ(requestsFor("/pics/c.png"), 1u);

  // Lowering the bound evicts at once; a picture larger than the bound is never kept.
  AppNetworkImage::setCacheLimit(one - 1);
  EXPECT_EQ(AppNetworkImage::cacheBytes(), 0u);
  // The widget still gets its picture, which load waits for; only the cache does not keep it.
  load("d.png");
  EXPECT_EQ(AppNetworkImage::cacheBytes(), 0u);
  EXPECT_TRUE(AppNetworkImage(url("d.png"), 30, 30, "image-x-generic-symbolic").showsSpinner());
}

TEST_F(AppNetworkImageTest, DecodesOffTheMainThreadWhileTheLoopRuns) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::thread::id decodedOn;
  };
  // Shared with the hook, so the gate outlives this test body if an assertion ends it while the
  // decode still waits.
  auto gate = std::make_shared<Gate>();
  // Holds the decode until the test, on the main loop, lets it go. Were the
  // decode on the main thread, it would record that thread and time out.
  AppNetworkImage::setDecodeHook([gate] {
    std::unique_lock lock(gate->mutex);
    gate->decodedOn = std::this_thread::get_id();
    gate->cv.notify_all();
    gate->cv.wait_for(lock, test::kPatience, [&] { return gate->open; });
  });
  backend.on("GET", "/pics/held.png", test::Reply::bytes(200, png(80, 80), "image/png"));
  AppNetworkImage image(backend.baseUrl() + "/pics/held.png", 40, 40, "image-x-generic-symbolic");

  auto decoding = [&] {
    std::lock_guard lock(gate->mutex);
    // A default-constructed id stands for no thread, so this turns true once the hook has run.
    return gate->decodedOn != std::thread::id();
  };
  ASSERT_TRUE(test::pumpUntil(decoding));
  // Handles what is queued while the decode is held, showing that the loop stays free and the
  // spinner stays until the picture is ready.
  test::pumpPending();
  EXPECT_TRUE(image.showsSpinner());
  {
    std::lock_guard lock(gate->mutex);
    EXPECT_NE(gate->decodedOn, std::this_thread::get_id());
    // Set under the mutex, so the waiting thread cannot miss the wake-up between testing open and
    // going to sleep.
    gate->open = true;
    gate->cv.notify_all();
  }
  ASSERT_TRUE(test::pumpUntil([&] { return image.showsImage(); }));
  EXPECT_EQ(image.pixbuf()->get_width(), 40);
}

}  // namespace
}  // namespace quorlen::app
