#include "app/core/controls/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorlen::app {
namespace {

constexpr int kChannels = 4;
// Passes work on channels scaled by 256, so six rounds of rounding do not
// eat the faint tail of the blur.
constexpr int kFractionBits = 8;

// One box pass along a line of `count` pixels `step` values apart.
void blurLine(std::uint16_t* values, int count, std::ptrdiff_t step, int radius, std::vector<std::uint16_t>& line) {
  // A copy of the line, so the pass can read its input while it writes.
  line.resize(std::size_t(count) * kChannels);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < kChannels; ++c) line[std::size_t(i) * kChannels + c] = values[i * step + c];
  }
  const std::uint32_t window = 2 * radius + 1;
  const auto at = [&](int i, int c) {
    return std::uint32_t(line[std::size_t(std::clamp(i, 0, count - 1)) * kChannels + c]);
  };
  std::uint32_t sum[kChannels] = {};
  for (int c = 0; c < kChannels; ++c) {
    for (int k = -radius; k <= radius; ++k) sum[c] += at(k, c);
  }
  for (int i = 0; i < count; ++i) {
    std::uint16_t* out = values + i * step;
    for (int c = 0; c < kChannels; ++c) {
      out[c] = std::uint16_t((sum[c] + window / 2) / window);
      sum[c] = sum[c] + at(i + radius + 1, c) - at(i - radius, c);
    }
  }
}

}  // namespace

void boxBlur(std::uint8_t* data, int width, int height, int stride, int radius, int passes) {
  if (radius <= 0 || passes <= 0 || width <= 0 || height <= 0) return;
  const std::ptrdiff_t rowValues = std::ptrdiff_t(width) * kChannels;
  std::vector<std::uint16_t> values(std::size_t(rowValues) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + std::ptrdiff_t(y) * stride;
    for (std::ptrdiff_t i = 0; i < rowValues; ++i) values[y * rowValues + i] = std::uint16_t(row[i] << kFractionBits);
  }
  std::vector<std::uint16_t> line;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) blurLine(&values[y * rowValues], width, kChannels, radius, line);
    for (int x = 0; x < width; ++x) blurLine(&values[x * kChannels], height, rowValues, radius, line);
  }
  constexpr int half = 1 << (kFractionBits - 1);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = data + std::ptrdiff_t(y) * stride;
    for (std::ptrdiff_t i = 0; i < rowValues; ++i) {
      row[i] = std::uint8_t((values[y * rowValues + i] + half) >> kFractionBits);
    }
  }
}

int boxBlurRadiusFor(double sigma) {
  if (!(sigma > 0)) return 0;
  return int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2));
}

}  // namespace quorlen::app
