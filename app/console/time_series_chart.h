#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/console/time_series_plot.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// A self-drawn line chart of one metric over time: three summary chips, the
// read-out of the sample under the pointer, the smoothed line over a fading
// area, and up to six time labels. The selected sample survives new data and
// is shown only while it fits it.
class TimeSeriesChart : public Gtk::Box {
 public:
  static constexpr const char* kNoData = "Nenhum dado temporal registrado ainda.";

  TimeSeriesChart();

  // New samples (or metric, unit, colour, stats); `stats` null: no chips.
  void update(nlohmann::json points, std::string metricKey, std::string unit, ui::Color color,
              nlohmann::json stats = nullptr);

  // Pointer input on the chart area, x from its left edge.
  void hover(double x);
  void press(double x);
  void leave();

  std::optional<std::size_t> selectedIndex() const { return selected_; }
  const std::vector<double>& values() const { return values_; }
  time_series_plot::Range range() const { return range_; }
  // Redraws asked for since the chart was made.
  int redrawCount() const { return redraws_; }

  bool showsNoData() const { return empty_.get_visible(); }
  bool showsChips() const { return chips_.get_visible(); }
  // "MÍNIMO: 90.0 MB" and the others; empty texts when hidden.
  std::vector<std::string> chipTexts() const;
  // The read-out's text, or empty when none shows.
  std::string readoutText() const;
  std::vector<std::string> timeLabels() const;
  Gtk::DrawingArea& area() { return area_; }

 private:
  void layOut();
  void showSelection();
  void redraw();
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);

  nlohmann::json points_ = nlohmann::json::array();
  std::string unit_;
  ui::Color color_{0xFF00E5FF};
  std::vector<double> values_;
  time_series_plot::Range range_;
  std::optional<std::size_t> selected_;
  int redraws_ = 0;

  Gtk::Label empty_;
  // Wraps in a narrow window.
  Gtk::FlowBox chips_;
  Gtk::Label chipLabels_[3];
  Gtk::Box readoutBox_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image clock_;
  Gtk::Label readout_;
  // The colour-dependent looks, reloaded with each update.
  Glib::RefPtr<Gtk::CssProvider> tint_ = Gtk::CssProvider::create();
  Gtk::DrawingArea area_;
  Gtk::Box labels_{Gtk::ORIENTATION_HORIZONTAL};
};

}  // namespace quorlen::app
