#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include "platform/ui/theme/color.h"

// The time-series chart's figures and painting, free of widgets so that they
// can be checked on their own and drawn into any cairo surface.
namespace quorlen::app::time_series_plot {

inline constexpr double kInset = 12.0;
inline constexpr int kAreaHeight = 180;

struct Range {
  double lower = 0;
  double upper = 0;
};

struct Point {
  double x = 0;
  double y = 0;
};

// The plotted value of one sample: a number as it is, a text without its "%"
// signs parsed as a decimal, anything else (or an unreadable text) 0.
double valueOf(const nlohmann::json& sample, const std::string& metricKey);
std::vector<double> valuesOf(const nlohmann::json& points, const std::string& metricKey);

// The y range: 10 % beyond both ends (±5 for a flat series), never below 0.
// `values` must not be empty.
Range yRange(const std::vector<double>& values);

// "12.3": one decimal, whatever the locale.
std::string oneDecimal(double value);

// The three summary figures without their unit: the stats as sent, else the
// smallest, mean and largest plotted value with one decimal.
struct Summary {
  std::string min;
  std::string avg;
  std::string max;
};
Summary summaryOf(const std::vector<double>& values, const nlohmann::json* stats);

// The sample under x on an area `width` wide: the nearest one, halves away
// from zero, clamped. None for a width of 0 or less or fewer than 2 samples.
std::optional<std::size_t> indexAt(double x, double width, std::size_t count);

// The samples whose time labels stand below the chart: up to six, spread
// evenly from the first to the last; none for fewer than two samples.
std::vector<std::size_t> labelIndexes(std::size_t count);

// A sample's "timeLabel" in its text form; empty when it has none.
std::string timeLabelOf(const nlohmann::json& sample);

// "<timeLabel>: <value with one decimal> <unit>".
std::string readout(const nlohmann::json& sample, double value, const std::string& unit);

// Where each sample is drawn on an area of `width` × `height`.
std::vector<Point> pointsOf(const std::vector<double>& values, Range range, double width, double height);

// Gridlines, then (one sample) a centred dot, or the smoothed line over its
// fading area and the marker of `selected` when it lies within the samples.
void paint(cairo_t* cr, double width, double height, const std::vector<double>& values, Range range, ui::Color color,
           std::optional<std::size_t> selected);

}  // namespace quorlen::app::time_series_plot
