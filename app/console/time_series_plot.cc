/*
 * Turns JSON samples into numbers, texts and positions, and paints them with cairo, keeping no
 * state between calls. valuesOf() gives one value per sample, unreadable ones included as 0, so an
 * index from indexAt() or labelIndexes() fits both the sample and its value. pointsOf() and
 * indexAt() rely on the same even spacing, width / (count - 1), which is why the sample found
 * under the pointer is the one paint() marks there.
 */
#include "app/console/time_series_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "platform/text/text_trim.h"

namespace quorlen::app::time_series_plot {

using nlohmann::json;

// "+12.5%" loses its percent sign and its plus and gives 12.5; "12,5" gives 0, because parsing
// stops at the comma.
double valueOf(const json& sample, const std::string& metricKey) {
  if (!sample.is_object()) return 0;
  auto it = sample.find(metricKey);
  if (it == sample.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return 0;
  std::string text;
  for (char c : it->get_ref<const std::string&>())
    if (c != '%') text += c;
  text = text::trimBlanks(text);
  // std::from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text, so "12abc" is 0 and not 12. The finite check is needed
  // because from_chars also reads "inf" and "nan", which would spoil the y range.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

std::vector<double> valuesOf(const json& points, const std::string& metricKey) {
  std::vector<double> values;
  if (!points.is_array()) return values;
  values.reserve(points.size());
  for (const json& sample : points) values.push_back(valueOf(sample, metricKey));
  return values;
}

// Values 90 and 110 get a margin of 2, hence 88 to 112. A flat series at 3 gets 5, hence 0 to 8,
// the lower end being raised from -2.
Range yRange(const std::vector<double>& values) {
  auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  const double lo = *lowest;
  const double hi = *highest;
  const double margin = lo != hi ? (hi - lo) * 0.1 : 5.0;
  return Range{std::max(0.0, lo - margin), hi + margin};
}

std::string oneDecimal(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  // A number too long for the buffer in fixed notation, such as 1e100, ends up here.
  if (error != std::errc()) return "0.0";
  std::string text(buffer, end);
  // Small negative values such as -0.04 round to "-0.0"; the sign is dropped.
  if (text == "-0.0") text = "0.0";
  return text;
}

namespace {

// A stats figure in its own text form: texts as they are, numbers as sent.
std::optional<std::string> statText(const json* stats, const char* key) {
  if (!stats || !stats->is_object()) return std::nullopt;
  auto it = stats->find(key);
  if (it == stats->end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // Numbers keep their JSON form, so 85 stays "85" and gets no decimal.
  return it->dump();
}

}  // namespace

// Each figure falls back on its own: values 10, 20 and 60 with stats {"avg": 28.5} give "10.0",
// "28.5" and "60.0". With neither values nor stats all three are "0.0".
Summary summaryOf(const std::vector<double>& values, const json* stats) {
  Summary summary;
  double lo = 0, hi = 0, mean = 0;
  if (!values.empty()) {
    auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    lo = *lowest;
    hi = *highest;
    mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
  }
  summary.min = statText(stats, "min").value_or(oneDecimal(lo));
  summary.avg = statText(stats, "avg").value_or(oneDecimal(mean));
  summary.max = statText(stats, "max").value_or(oneDecimal(hi));
  return summary;
}

// With width 300 and 4 samples a band is 100 pixels: x = 149 gives 1, x = 150 gives 2, x = -20
// gives 0 and x = 420 gives 3.
std::optional<std::size_t> indexAt(double x, double width, std::size_t count) {
  if (width <= 0 || count < 2) return std::nullopt;
  const double band = width / double(count - 1);
  const double index = std::round(x / band);
  // Written as a negation so that NaN also lands on 0; converting NaN or a negative number to
  // size_t is undefined.
  if (!(index > 0)) return 0;
  if (index >= double(count - 1)) return count - 1;
  return std::size_t(index);
}

std::vector<std::size_t> labelIndexes(std::size_t count) {
  std::vector<std::size_t> indexes;
  if (count < 2) return indexes;
  const std::size_t labels = std::min<std::size_t>(count, 6);
  // At least 1, since there are no more labels than samples, so no index comes twice. Ten samples
  // give a step of 1.8 and the indexes 0, 2, 4, 5, 7, 9.
  const double step = double(count - 1) / double(labels - 1);
  for (std::size_t j = 0; j < labels; ++j) {
    const double at = std::round(double(j) * step);
    indexes.push_back(std::min<std::size_t>(count - 1, std::size_t(std::max(0.0, at))));
  }
  return indexes;
}

std::string timeLabelOf(const json& sample) {
  if (!sample.is_object()) return {};
  auto it = sample.find("timeLabel");
  if (it == sample.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string readout(const json& sample, double value, const std::string& unit) {
  return timeLabelOf(sample) + ": " + oneDecimal(value) + " " + unit;
}

// y grows downwards, so larger values are subtracted from the baseline. At height 180 the plot is
// 156 high and the baseline is 168; value 90 in the range 88 to 112 has t = 2 / 24 and y = 155.
std::vector<Point> pointsOf(const std::vector<double>& values, Range range, double width, double height) {
  std::vector<Point> points;
  const double plot = height - 2 * kInset;
  const double baseline = height - kInset;
  // A single sample would make the spacing below divide by zero.
  if (values.size() == 1) {
    points.push_back({width / 2, kInset + plot / 2});
    return points;
  }
  points.reserve(values.size());
  const double span = range.upper - range.lower;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double t = span == 0 ? 0.5 : (values[i] - range.lower) / span;
    points.push_back({double(i) * width / double(values.size() - 1), baseline - t * plot});
  }
  return points;
}

namespace {

// Takes only red, green and blue from the colour; `opacity` alone sets the alpha.
void plotSource(cairo_t* cr, ui::Color color, double opacity) {
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, opacity);
}

// Samples closer than this are joined straight: a curve narrower than two
// pixels under a 2.5-pixel pen looks the same, and flattening thousands of
// them made a day's series paint several times slower than its polyline.
constexpr double kNarrowestCurve = 2.0;

// Needs at least one point. Both control points sit halfway across, each at the height of its own
// end, so the curve is level at the samples and does not overshoot them: from (0, 100) to (50, 40)
// they are (25, 100) and (25, 40).
void plotLinePath(cairo_t* cr, const std::vector<Point>& points) {
  cairo_move_to(cr, points.front().x, points.front().y);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (points[i + 1].x - points[i].x < kNarrowestCurve) {
      cairo_line_to(cr, points[i + 1].x, points[i + 1].y);
      continue;
    }
    const double mx = (points[i].x + points[i + 1].x) / 2;
    cairo_curve_to(cr, mx, points[i].y, mx, points[i + 1].y, points[i + 1].x, points[i + 1].y);
  }
}

}  // namespace

void paint(cairo_t* cr, double width, double height, const std::vector<double>& values, Range range, ui::Color color,
           std::optional<std::size_t> selected) {
  if (values.empty()) return;
  const double plot = height - 2 * kInset;
  const double baseline = height - kInset;
  // Gives the caller its source, line width, cap and join back; both ways out below must restore.
  cairo_save(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
  cairo_set_line_width(cr, 1);
  for (double y : {kInset, kInset + plot / 2, baseline}) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, width, y);
  }
  cairo_stroke(cr);

  const std::vector<Point> points = pointsOf(values, range, width, height);
  if (points.size() == 1) {
    plotSource(cr, color, 1);
    cairo_arc(cr, points[0].x, points[0].y, 5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }

  plotLinePath(cr, points);
  // Copied before the outline is closed along the baseline, since filling uses up the path.
  // Stroking the closed outline would also draw the sides and the bottom. The fill comes first so
  // that the line lies on top of it.
  cairo_path_t* line = cairo_copy_path(cr);
  cairo_line_to(cr, width, baseline);
  cairo_line_to(cr, 0, baseline);
  cairo_close_path(cr);
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, kInset, 0, baseline);
  cairo_pattern_add_color_stop_rgba(fade, 0, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, 0.35);
  cairo_pattern_add_color_stop_rgba(fade, 1, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, 0);
  cairo_set_source(cr, fade);
  cairo_fill(cr);
  cairo_pattern_destroy(fade);

  cairo_append_path(cr, line);
  cairo_path_destroy(line);
  plotSource(cr, color, 1);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);

  // The selection may come from a longer earlier series, so it is checked here again. The marker
  // goes last, over the line: a guide, a pale halo, then a white dot.
  if (selected && *selected < points.size()) {
    const Point at = points[*selected];
    plotSource(cr, color, 0.4);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, at.x, kInset);
    cairo_line_to(cr, at.x, baseline);
    cairo_stroke(cr);
    plotSource(cr, color, 0.3);
    cairo_arc(cr, at.x, at.y, 8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_arc(cr, at.x, at.y, 4, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace quorlen::app::time_series_plot
