#include "app/console/time_series_chart.h"

#include "tests/ui/operators/operators_fixture.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

class ChartTest : public OperatorsTest {
 protected:
  static json samples(std::size_t count) {
    json points = json::array();
    for (std::size_t i = 0; i < count; ++i)
      points.push_back({{"timeLabel", "t" + std::to_string(i)}, {"m", double(i)}});
    return points;
  }
  TimeSeriesChart& showChart() {
    auto chart = std::make_unique<TimeSeriesChart>();
    chart->set_size_request(400, -1);
    chart->set_halign(Gtk::ALIGN_START);
    TimeSeriesChart& shown = show(std::move(chart));
    EXPECT_TRUE(test::pumpUntil([&] { return shown.get_allocated_width() == 400; }));
    return shown;
  }
  // What a page's show_all() brings up must not change which parts show.
  static void showAllAround(TimeSeriesChart& chart) {
    chart.get_toplevel()->show_all();
    test::pumpPending();
  }
};

TEST_F(ChartTest, HoverSelectsTheNearestSampleAndRedrawsOnlyOnChange) {
  TimeSeriesChart& chart = showChart();
  showAllAround(chart);
  // No series: the line only, neither figures nor a drawn area.
  EXPECT_TRUE(chart.showsNoData());
  EXPECT_FALSE(chart.showsChips());
  EXPECT_FALSE(chart.area().get_visible());
  EXPECT_EQ(chart.chipTexts(), (std::vector<std::string>{"", "", ""}));

  chart.update(samples(5), "m", "MB", ui::Color(0xFF00E5FF), json::object());
  showAllAround(chart);
  EXPECT_FALSE(chart.showsNoData());
  EXPECT_TRUE(chart.showsChips());
  EXPECT_TRUE(chart.area().get_visible());
  // The figures may widen the chart past its request: hover by bands.
  ASSERT_TRUE(test::pumpUntil([&] { return chart.area().get_mapped() && chart.area().get_allocated_width() >= 400; }));
  const double band = chart.area().get_allocated_width() / 4.0;
  EXPECT_EQ(chart.chipTexts(),
            (std::vector<std::string>{"● MÍNIMO: 0.0 MB", "● MÉDIA 24H: 2.0 MB", "● PICO MÁXIMO: 4.0 MB"}));
  EXPECT_EQ(chart.timeLabels(), (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4"}));

  chart.hover(band * 0.6);
  EXPECT_EQ(chart.selectedIndex(), std::optional<std::size_t>(1));
  EXPECT_EQ(chart.readoutText(), "t1: 1.0 MB");
  const int redraws = chart.redrawCount();
  chart.hover(band * 0.7);
  chart.hover(band * 1.4);
  EXPECT_EQ(chart.redrawCount(), redraws);
  chart.hover(band * 4);
  EXPECT_EQ(chart.selectedIndex(), std::optional<std::size_t>(4));
  EXPECT_EQ(chart.redrawCount(), redraws + 1);

  // Fewer samples: the selection stays but shows only while it fits.
  chart.update(samples(3), "m", "MB", ui::Color(0xFF00E5FF));
  EXPECT_EQ(chart.selectedIndex(), std::optional<std::size_t>(4));
  EXPECT_EQ(chart.readoutText(), "");
  EXPECT_FALSE(chart.showsChips());
  chart.leave();
  EXPECT_EQ(chart.selectedIndex(), std::nullopt);

  // Back to no series: the line again, and nothing drawn beside it.
  chart.update(json::array(), "m", "MB", ui::Color(0xFF00E5FF), json::object());
  showAllAround(chart);
  EXPECT_TRUE(chart.showsNoData());
  EXPECT_FALSE(chart.showsChips());
  EXPECT_FALSE(chart.area().get_visible());

  // One sample: no labels, and the pointer selects nothing.
  chart.update(samples(1), "m", "MB", ui::Color(0xFF00E5FF));
  EXPECT_TRUE(chart.timeLabels().empty());
  chart.press(200);
  EXPECT_EQ(chart.selectedIndex(), std::nullopt);

  // The area paints the line in its colour.
  // The window drew once after the update: the layout has settled.
  bool painted = false;
  sigc::connection paint = chart.get_toplevel()->signal_draw().connect(
      [&painted](const Cairo::RefPtr<Cairo::Context>&) {
        painted = true;
        return false;
      },
      false);
  chart.update(json::array({{{"m", 3}}, {{"m", 3}}, {{"m", 3}}}), "m", "MB", ui::Color(0xFFFF0000));
  ASSERT_TRUE(test::pumpUntil([&] { return painted && chart.area().get_allocated_height() == 180; }));
  paint.disconnect();
  auto image = test::widgetImage(chart.area());
  const unsigned char* data = image->get_data();
  const int stride = image->get_stride();
  // Baseline 168, plot 156: three eighths up is y 109.5.
  const unsigned char* pixel = data + 109 * stride + 100 * 4;
  EXPECT_EQ(pixel[3], 255);
  EXPECT_EQ(pixel[2], 255);  // red
  EXPECT_EQ(pixel[1], 0);
}

}  // namespace
}  // namespace quorlen::app
