#include "app/core/controls/box_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace quorlen::app {
namespace {

// A premultiplied ARGB32 image with a row padding, as cairo lays them out.
struct Image {
  Image(int w, int h) : width(w), height(h), stride(w * 4 + 8), bytes(std::size_t(stride) * h, 0) {}
  std::uint8_t* pixel(int x, int y) { return &bytes[std::size_t(y) * stride + std::size_t(x) * 4]; }
  void fill(int x, int y, std::uint8_t value) { std::fill_n(pixel(x, y), 4, value); }
  void blur(int radius) { boxBlur(bytes.data(), width, height, stride, radius); }
  int width, height, stride;
  std::vector<std::uint8_t> bytes;
};

TEST(BoxBlur, SpreadsAPixelSymmetricallyAndKeepsItsLight) {
  Image image(21, 21);
  image.fill(10, 10, 255);
  image.blur(1);
  int total = 0;
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 21; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      total += p[0];
      SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
      // Every channel alike; the mirror images in x, in y and across the diagonal agree.
      EXPECT_TRUE(p[1] == p[0] && p[2] == p[0] && p[3] == p[0]);
      EXPECT_EQ(p[0], image.pixel(20 - x, y)[0]);
      EXPECT_EQ(p[0], image.pixel(x, 20 - y)[0]);
      EXPECT_EQ(p[0], image.pixel(y, x)[0]);
      // Three boxes of radius 1 reach three pixels.
      if (std::abs(x - 10) > 3 || std::abs(y - 10) > 3) {
        EXPECT_EQ(p[0], 0);
      }
    }
  }
  EXPECT_NEAR(total, 255, 8);  // only rounding of the faint tail is lost
  const std::uint8_t peak = image.pixel(10, 10)[0];
  EXPECT_EQ(peak, 17);  // 255 * (7/27)^2
  EXPECT_GT(peak, image.pixel(11, 10)[0]);
  EXPECT_GT(image.pixel(12, 10)[0], 0);
}

TEST(BoxBlur, ThreePassesFollowAGaussianAcrossAnEdge) {
  // A black-to-white step blurred by a Gaussian is the normal distribution
  // function; one box pass would give a straight ramp instead.
  const int radius = 5;
  const double sigma = std::sqrt(radius * (radius + 1.0));
  Image image(80, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 40; x < 80; ++x) image.fill(x, y, 255);
  }
  image.blur(radius);
  double worst = 0;
  for (int x = 0; x < 80; ++x) {
    const double expected = 255 * 0.5 * (1 + std::erf((x + 0.5 - 40) / (sigma * std::sqrt(2.0))));
    worst = std::max(worst, std::fabs(image.pixel(x, 1)[0] - expected));
  }
  EXPECT_LT(worst, 4.0);
  EXPECT_EQ(image.pixel(0, 1)[0], 0);
  EXPECT_EQ(image.pixel(79, 1)[0], 255);
}

TEST(BoxBlur, EdgesKeepTheirColourAndRadiusZeroChangesNothing) {
  // A flat colour stays flat up to the corners: the image does not fade at
  // its border as if black lay beyond it.
  Image flat(30, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      std::uint8_t* p = flat.pixel(x, y);
      p[0] = 40, p[1] = 90, p[2] = 160, p[3] = 200;
    }
  }
  const std::vector<std::uint8_t> before = flat.bytes;
  flat.blur(15);  // reaches further than the image is wide
  EXPECT_EQ(flat.bytes, before);

  std::mt19937 random(7);
  Image noise(17, 11);
  for (auto& byte : noise.bytes) byte = std::uint8_t(random());
  const std::vector<std::uint8_t> original = noise.bytes;
  noise.blur(0);
  EXPECT_EQ(noise.bytes, original);
}

TEST(BoxBlur, KeepsPremultipliedColourWithinAlphaAndLeavesThePaddingAlone) {
  std::mt19937 random(11);
  Image image(33, 19);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[3] = std::uint8_t(random());
      for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(p[3] ? random() % (p[3] + 1) : 0);
    }
    std::fill_n(image.pixel(image.width, y), 8, 0xAB);  // the row padding
  }
  image.blur(4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      EXPECT_TRUE(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]) << x << "," << y;
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.pixel(image.width, y)[i], 0xAB);
  }
}

TEST(BoxBlur, RadiusForSigmaMatchesTheVarianceOfThreeBoxes) {
  struct Case {
    double sigma;
    int radius;
  };
  const Case cases[] = {{0, 0}, {-3, 0}, {0.5, 0}, {1, 1}, {2.5, 2}, {10, 10}, {15, 15}, {30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigma);
    EXPECT_EQ(boxBlurRadiusFor(c.sigma), c.radius);
  }
}

}  // namespace
}  // namespace quorlen::app
