/*
 * Checks the steps that lead from JSON samples to a painted chart. valueOf and valuesOf read the
 * figures, yRange widens them into a vertical range, pointsOf maps them to pixels and paint draws
 * them; indexAt, labelIndexes, readout and summaryOf serve the pointer, the time axis and the
 * texts. pointsOf and paint must be given the same range, or the pixels looked up would not lie on
 * the drawn line. Painting is checked by reading single pixels from a cairo image in memory, so no
 * window is needed.
 */
#include "app/console/time_series_plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

namespace quorlen::app {
namespace {

using nlohmann::json;
namespace plot = time_series_plot;

// A text counts only if all of it is a number once blanks and a percent sign are removed: "12abc"
// gives 0, not 12. Whatever cannot be read gives 0 instead of an error, and a flag is not taken as
// 1.
TEST(TimeSeriesPlot, ValuesAreReadFromNumbersAndTexts) {
  struct Case {
    const char* name;
    json sample;
    double value;
  } cases[] = {
      {"an integer", {{"m", 42}}, 42},
      {"a real", {{"m", 12.25}}, 12.25},
      {"a text with a percent sign", {{"m", "87.5%"}}, 87.5},
      {"a text with blanks", {{"m", " 3.5 "}}, 3.5},
      {"an unreadable text", {{"m", "n/a"}}, 0},
      {"a text with trailing garbage", {{"m", "12abc"}}, 0},
      {"missing", {{"other", 5}}, 0},
      {"null", {{"m", nullptr}}, 0},
      {"a flag", {{"m", true}}, 0},
      {"a list", {{"m", json::array({1})}}, 0},
      {"not an object", json::array({1}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(plot::valueOf(c.sample, "m"), c.value);
  }
}

TEST(TimeSeriesPlot, RangeAndSummaryFallBackToPlottedFigures) {
  // Flat: ±5, the lower bound never below 0.
  plot::Range flat = plot::yRange({3, 3, 3});
  EXPECT_DOUBLE_EQ(flat.lower, 0);
  EXPECT_DOUBLE_EQ(flat.upper, 8);
  plot::Range spread = plot::yRange({100, 200});
  // The margin is a tenth of the spread on both sides: 200 - 100 = 100, so 10 is taken from 100
  // and added to 200.
  EXPECT_DOUBLE_EQ(spread.lower, 90);
  EXPECT_DOUBLE_EQ(spread.upper, 210);
  // An unreadable sample counts as 0 and pulls the range down to it.
  plot::Range pulled = plot::yRange(plot::valuesOf(json::array({{{"m", 50}}, {{"m", "x"}}}), "m"));
  // The values are 50 and 0, so the margin is 5: the lower bound of -5 is raised to 0 and the
  // upper one is 55.
  EXPECT_DOUBLE_EQ(pulled.lower, 0);
  EXPECT_DOUBLE_EQ(pulled.upper, 55);

  // Figures computed from the plotted values get one decimal, while figures found in the stats are
  // shown as they came, whether number or text. Each falls back separately, so one row can mix
  // both: "100.0" beside "1" and "2".
  struct Case {
    const char* name;
    json stats;
    plot::Summary expected;
  } cases[] = {
      {"empty stats: smallest, mean and largest plotted value", json::object(), {"100.0", "150.0", "200.0"}},
      {"stats as sent, without rounding", {{"min", 12}, {"avg", 150.123}, {"max", "199"}}, {"12", "150.123", "199"}},
      {"only the missing figure falls back", {{"avg", 1}, {"max", 2}}, {"100.0", "1", "2"}},
  };
  const std::vector<double> values = {100, 200, 150};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plot::Summary summary = plot::summaryOf(values, &c.stats);
    EXPECT_EQ(summary.min, c.expected.min);
    EXPECT_EQ(summary.avg, c.expected.avg);
    EXPECT_EQ(summary.max, c.expected.max);
  }
}

// Samples are spread from 0 to the full width, so 5 samples on 400 pixels are 100 apart. x = 49 is
// 0.49 steps and rounds to 0; x = 50 is 0.5 and rounds to 1, where rounding halves to even would
// give 0. Zero width and a single sample leave no step to divide by and give no index.
TEST(TimeSeriesPlot, PointerIndexRoundsHalvesAwayFromZeroAndClamps) {
  struct Case {
    double x, width;
    std::size_t count;
    std::optional<std::size_t> index;
  } cases[] = {
      {50, 400, 5, 1},  {49, 400, 5, 0},  {400, 400, 5, 4},         {450, 400, 5, 4},           {-30, 400, 5, 0},
      {149, 400, 5, 1}, {150, 400, 5, 2}, {10, 0, 5, std::nullopt}, {10, 400, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " width " << c.width << " count " << c.count);
    EXPECT_EQ(plot::indexAt(c.x, c.width, c.count), c.index);
  }
}

TEST(TimeSeriesPlot, TimeLabelsAndReadout) {
  using Indexes = std::vector<std::size_t>;
  EXPECT_EQ(plot::labelIndexes(1), Indexes{});
  EXPECT_EQ(plot::labelIndexes(2), (Indexes{0, 1}));
  // At most six labels are spread evenly and rounded: 6 / 5 = 1.2 per step gives 0, 1.2, 2.4, 3.6,
  // 4.8 and 6, hence the gap at 3. With two samples the same steps collapse to 0 and 1, without
  // repeats.
  EXPECT_EQ(plot::labelIndexes(7), (Indexes{0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(plot::labelIndexes(97), (Indexes{0, 19, 38, 58, 77, 96}));

  // The number shown is the one passed in, not the sample's own m of 3; the sample supplies just
  // the time label.
  EXPECT_EQ(plot::readout({{"timeLabel", "14:15"}, {"m", 3}}, 87.54, "MB"), "14:15: 87.5 MB");
  EXPECT_EQ(plot::readout({{"m", 3}}, 3, "ms"), ": 3.0 ms");
  EXPECT_EQ(plot::timeLabelOf({{"timeLabel", 1415}}), "1415");
}

// The chart paints into a 400×204 image: a 180-high plot between the insets.
struct Canvas {
  Canvas() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 204)), cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Alpha of the pixel at (x, y).
  int alphaAt(int x, int y) {
    // Drawing has to be flushed before the image memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so offsets must use the stride cairo reports, not width times 4.
    const int stride = cairo_image_surface_get_stride(surface);
    // Each ARGB32 pixel is a native 32-bit word with alpha in its top byte, which is byte 3 on a
    // little-endian machine.
    return data[y * stride + x * 4 + 3];
  }
  // Colours are stored premultiplied by alpha, so a direct comparison with a plain colour holds
  // for opaque pixels.
  std::uint32_t pixelAt(int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
  // Must stay declared before cr: members are initialised in declaration order, and cr is created
  // from this surface.
  cairo_surface_t* surface;
  cairo_t* cr;
};

TEST(TimeSeriesPlot, PaintsTheFlatSeriesAtThreeEighthsAndTheMarker) {
  const std::vector<double> values = {3, 3, 3};
  const plot::Range range = plot::yRange(values);
  const auto points = plot::pointsOf(values, range, 400, 204);
  ASSERT_EQ(points.size(), 3u);
  // Baseline 192, plot 180: 3 of 0…8 is three eighths above the baseline.
  for (const auto& p : points) EXPECT_DOUBLE_EQ(p.y, 192 - 180.0 * 3 / 8);
  // Three samples on 400 pixels are 200 apart, so the selected index 1 puts its marker at x = 200.
  // The common y is 192 - 67.5 = 124.5, the middle of pixel row 124, which is why the checks below
  // read that row.
  EXPECT_DOUBLE_EQ(points[1].x, 200);
  EXPECT_DOUBLE_EQ(points[2].x, 400);

  Canvas canvas;
  plot::paint(canvas.cr, 400, 204, values, range, ui::Color(0xFF00E5FF), std::size_t(1));
  // The line is opaque on its row, the area fades below it, nothing above.
  EXPECT_EQ(canvas.alphaAt(100, 124), 255);
  EXPECT_GT(canvas.alphaAt(100, 140), 0);
  // The fill under the line must be weaker than 35% opacity, an alpha of about 89.
  EXPECT_LT(canvas.alphaAt(100, 140), 255 * 0.35);
  EXPECT_EQ(canvas.alphaAt(100, 60), 0);
  // The selected sample carries a white dot.
  EXPECT_EQ(canvas.pixelAt(200, 124), 0xFFFFFFFFu);
}

TEST(TimeSeriesPlot, OneSampleIsACentredDotAndAnOutOfRangeSelectionDrawsNoMarker) {
  Canvas one;
  plot::paint(one.cr, 400, 204, {42}, plot::yRange({42}), ui::Color(0xFFFF0000), std::nullopt);
  // A lone 42 has the range 37 to 47, so it lies halfway up the plot: 192 - 90 = 102. Eight pixels
  // lower nothing may be painted, which rules out both a filled area and a larger dot.
  EXPECT_EQ(one.pixelAt(200, 102), 0xFFFF0000u);
  EXPECT_EQ(one.alphaAt(200, 110), 0);
  // Gridlines at the top inset.
  EXPECT_GT(one.alphaAt(10, 12), 0);

  Canvas stale;
  const std::vector<double> values = {1, 5, 2};
  // Index 30 with three values must be ignored, not used to read past the end.
  plot::paint(stale.cr, 400, 204, values, plot::yRange(values), ui::Color(0xFF00FF00), std::size_t(30));
  // A marker would leave a white pixel on one of these points. The last point has x = 400, one
  // past the final column, so column 399 is read for it.
  for (const auto& p : plot::pointsOf(values, plot::yRange(values), 400, 204))
    EXPECT_NE(stale.pixelAt(int(p.x == 400 ? 399 : p.x), int(p.y)), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quorlen::app
