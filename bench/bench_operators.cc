// The operators' dashboard against bare floors, in the same run:
// - 5 000 company records from their bytes to the first drawn frame of the
//   list (parse, virtual list, the cards in view, one paint) against a bare
//   nlohmann parse of the same bytes;
// - the time-series chart painting 2 000 samples (gridlines, smoothed line,
//   fading area, marker) against one bare cairo polyline through the same
//   points on the same surface.
#include <cairo.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console/company_usage_card.h"
#include "app/console/time_series_plot.h"
#include "bench/media/bench_runs.h"
#include "platform/ui/widgets/virtual_list.h"

namespace {

using nlohmann::json;
using quorlen::bench::Clock;

// Generates company records for a list benchmark, while main also runs a chart benchmark, each
// timed against its floor. For the list, the timed part parses the bytes into the array the row
// delegate reads, sets the row count and waits for a draw with cards present. For the chart, the
// samples, their range and the floor's points are prepared once, and both paintings go to one
// shared image surface. A parse with the wrong count or a list that does not draw in time exits
// with 1.
std::string companiesBytes(int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"company_id", "company-" + std::to_string(i)},
                    {"appName", "Empresa " + std::to_string(i)},
                    {"businessModel", i % 3 == 0   ? "social"
                                      : i % 3 == 1 ? "niche"
                                                   : "b2b"},
                    {"apiKey", "KEY_" + std::to_string(i)},
                    {"subscription", {{"planId", "growth"}}},
                    {"usageLimits", {{"maxSeats", 50}, {"maxStorageGB", 100}, {"maxAiTokens", 200000}}},
                    {"consumption",
                     {{"watchMinutesMonth", 1280 + i},
                      {"activeLearners30d", 31},
                      {"currentUsers", 42},
                      {"aiTokensUsed", 1000 * (i % 200)},
                      {"aiTokensPercent", (i % 200) / 2.0}}}});
  }
  return list.dump();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  // Must exist before the first widget and is kept until main returns, as the widgets of each run
  // depend on it.
  auto kit = Gtk::Main(argc, argv);
  const std::string bytes = companiesBytes(5000);

  std::vector<double> parse, frame;
  std::size_t realised = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    json bare = json::parse(bytes);
    parse.push_back(quorlen::bench::ms(Clock::now() - start));
    if (bare.size() != 5000) return 1;

    Gtk::Window window;
    window.set_default_size(1000, 720);
    Gtk::ScrolledWindow scroller;
    // Declared before the list, whose delegate holds a reference to it, so the list is destroyed
    // first. It is empty until the timed parse; the row count is set only after that.
    json companies;
    quorlen::ui::VirtualList list(
        quorlen::ui::VirtualList::Delegate{[&companies](std::size_t index) -> std::unique_ptr<Gtk::Widget> {
                                             // A card is built only when the list asks for that
                                             // row, so the cost follows the rows in view and not
                                             // the 5 000 records. at() throws on an index beyond
                                             // the array.
                                             return std::make_unique<quorlen::app::CompanyUsageCard>(
                                                 companies.at(index), quorlen::app::CompanyUsageCard::Actions{});
                                           },
                                           {}});
    scroller.add(list);
    window.add(scroller);
    bool drawn = false;
    window.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          // Connected to run after the window's own draw handler, so the flag goes up once the
          // children have been drawn. Returning false leaves the signal unhandled.
          drawn = true;
          return false;
        },
        true);
    // The window, scroller and list already exist, so their construction is not timed; the parse,
    // the cards and the first draw are.
    start = Clock::now();
    companies = json::parse(bytes);
    list.setRowCount(companies.size());
    window.show_all();
    // The window could be drawn while the list is still empty, so at least one realised card is
    // required too.
    if (!quorlen::bench::pumpUntil([&] { return drawn && list.realisedRowCount() > 0; })) return 1;
    frame.push_back(quorlen::bench::ms(Clock::now() - start));
    realised = list.realisedRowCount();
  }
  std::printf("Companies tab, 5 000 records, bytes to first drawn frame, milliseconds, %d runs:\n", runs);
  quorlen::bench::printRow("bare nlohmann parse", parse, parse);
  quorlen::bench::printRow("parse + list + first frame", frame, parse);
  std::printf("  cards realised: %zu of 5000\n", realised);

  std::vector<double> values;
  // A slow wave with a small sawtooth on top keeps the values between 240 and 326 and the line
  // uneven from sample to sample. For i = 1 the value is about 280 + 1.3 + 1 = 282.3.
  for (int i = 0; i < 2000; ++i) values.push_back(280 + 40 * std::sin(i / 30.0) + (i % 7));
  const auto range = quorlen::app::time_series_plot::yRange(values);
  // Computed once outside the timing, so the floor pays only for building and stroking the path.
  // The chart's paint is given the values instead of these points.
  const auto points = quorlen::app::time_series_plot::pointsOf(values, range, 1200, 180);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 180);
  std::vector<double> barePaint, chartPaint;
  for (int run = 0; run < runs; ++run) {
    cairo_t* cr = cairo_create(surface);
    auto start = Clock::now();
    cairo_move_to(cr, points[0].x, points[0].y);
    for (const auto& p : points) cairo_line_to(cr, p.x, p.y);
    cairo_set_source_rgb(cr, 0, 0.9, 1);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // Completes any pending drawing before the clock is read; the chart's timing below does the
    // same, so the two stay comparable.
    cairo_surface_flush(surface);
    barePaint.push_back(quorlen::bench::ms(Clock::now() - start));
    cairo_destroy(cr);

    // A fresh context keeps the polyline's colour and line width from carrying over into the
    // chart. The surface is not cleared, so each painting goes over the one before.
    cr = cairo_create(surface);
    start = Clock::now();
    quorlen::app::time_series_plot::paint(cr, 1200, 180, values, range, quorlen::ui::Color(0xFF00E5FF), 1000);
    cairo_surface_flush(surface);
    chartPaint.push_back(quorlen::bench::ms(Clock::now() - start));
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
  std::printf("Time-series chart, 2 000 samples on 1200×180, milliseconds, %d runs:\n", runs);
  quorlen::bench::printRow("bare cairo polyline", barePaint, barePaint);
  // Set against the bare polyline, so the ratio shows what the gridlines, smoothing, area and
  // marker add.
  quorlen::bench::printRow("chart paint", chartPaint, barePaint);
  return 0;
}
