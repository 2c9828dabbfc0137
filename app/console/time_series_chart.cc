/*
 * Builds the chart's widgets once, then refreshes them from each new set of samples, leaving the
 * arithmetic and the painting to time_series_plot. update() stores the samples, derives values_
 * and range_, rewrites the chips and colour rules, then lays out and queues a redraw; draw() later
 * paints from that stored state. The pointer handlers change only selected_, refresh the read-out
 * and queue a redraw. points_ and values_ have the same length and order, so one index serves
 * both, and layOut() has to run after they change.
 */
#include "app/console/time_series_chart.h"

#include <atkmm/object.h>

#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_disposal.h"

namespace quorlen::app {

using nlohmann::json;

namespace {

// Shares its order with chipClasses in the constructor and figures in update(): smallest, mean,
// largest.
constexpr const char* kChartChipNames[3] = {"MÍNIMO", "MÉDIA 24H", "PICO MÁXIMO"};

}  // namespace

TimeSeriesChart::TimeSeriesChart() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  get_style_context()->add_class("time-series-chart");
  ui::PlainText::set(empty_, kNoData);
  empty_.set_size_request(-1, 220);
  empty_.get_style_context()->add_class("dim-label");
  pack_start(empty_, Gtk::PACK_SHRINK);

  const char* chipClasses[3] = {"chart-chip-min", "chart-chip-avg", "chart-chip-max"};
  for (int i = 0; i < 3; ++i) {
    chipLabels_[i].get_style_context()->add_class(chipClasses[i]);
    // A provider added to one widget's style context does not reach that widget's children, so
    // each label gets tint_ itself. Reloading tint_ in update() then restyles them together.
    chipLabels_[i].get_style_context()->add_provider(tint_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    chipLabels_[i].set_xalign(0);
    chips_.add(chipLabels_[i]);
    // The flow box wraps an added child in a FlowBoxChild, which is the parent reached here, so
    // this must follow add(). Without it, keyboard focus would stop at each chip.
    chipLabels_[i].get_parent()->set_can_focus(false);
  }
  chips_.set_selection_mode(Gtk::SELECTION_NONE);
  chips_.set_column_spacing(12);
  chips_.set_row_spacing(4);
  chips_.set_max_children_per_line(3);
  chips_.set_margin_bottom(16);
  pack_start(chips_, Gtk::PACK_SHRINK);

  clock_.set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_MENU);
  readoutBox_.pack_start(clock_, Gtk::PACK_SHRINK);
  readoutBox_.pack_start(readout_, Gtk::PACK_SHRINK);
  readoutBox_.set_halign(Gtk::ALIGN_START);
  readoutBox_.set_margin_bottom(8);
  readoutBox_.get_style_context()->add_class("chart-readout");
  readoutBox_.get_style_context()->add_provider(tint_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  readout_.get_style_context()->add_class("chart-readout-text");
  readout_.get_style_context()->add_provider(tint_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pack_start(readoutBox_, Gtk::PACK_SHRINK);

  area_.set_size_request(-1, time_series_plot::kAreaHeight);
  area_.set_hexpand(true);
  // A drawing area gets no pointer events unless they are asked for; without this mask the
  // handlers below would stay silent.
  area_.add_events(Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK);
  area_.signal_draw().connect(sigc::mem_fun(*this, &TimeSeriesChart::draw), false);
  area_.signal_motion_notify_event().connect([this](GdkEventMotion* event) {
    hover(event->x);
    return false;
  });
  area_.signal_button_press_event().connect([this](GdkEventButton* event) {
    press(event->x);
    return false;
  });
  area_.signal_leave_notify_event().connect([this](GdkEventCrossing*) {
    leave();
    return false;
  });
  area_.get_accessible()->set_name("Gráfico de série temporal");
  pack_start(area_, Gtk::PACK_SHRINK);

  labels_.set_margin_top(8);
  pack_start(labels_, Gtk::PACK_SHRINK);
  // Must come before the no-show-all flags: show_all() skips flagged widgets, so the chip labels,
  // clock and read-out inside them would stay hidden even when their box is made visible.
  show_all();
  // The chart alone decides which of its parts show: a page's show_all()
  // must not bring back the "no data" line over drawn samples.
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&empty_, &chips_, &readoutBox_, &area_, &labels_}) {
    part->set_no_show_all(true);
  }
  layOut();
}

void TimeSeriesChart::update(json points, std::string metricKey, std::string unit, ui::Color color, json stats) {
  // Anything but an array counts as no samples.
  points_ = points.is_array() ? std::move(points) : json::array();
  unit_ = std::move(unit);
  color_ = color;
  values_ = time_series_plot::valuesOf(points_, metricKey);
  // yRange() reads the smallest and largest value, so an empty series must not reach it.
  range_ = values_.empty() ? time_series_plot::Range{} : time_series_plot::yRange(values_);

  // Stats that are not null bring up the chips even if some figures are missing; those are
  // computed. Values 10 and 20 with stats {"max": 97} show 10.0, 15.0 and 97.
  const bool withStats = !stats.is_null() && !values_.empty();
  chips_.set_visible(withStats);
  if (withStats) {
    const time_series_plot::Summary summary = time_series_plot::summaryOf(values_, &stats);
    const std::string figures[3] = {summary.min, summary.avg, summary.max};
    for (int i = 0; i < 3; ++i)
      ui::PlainText::set(chipLabels_[i], std::string("● ") + kChartChipNames[i] + ": " + figures[i] + " " + unit_);
  }
  // Loading replaces the provider's earlier rules, so nothing of the previous colour remains.
  tint_->load_from_data(
      ".chart-chip-min { color: " + ui::colors::green.css() + "; } .chart-chip-avg { color: " + color_.css() +
      "; } .chart-chip-max { color: " + ui::colors::orange.css() + "; } .chart-readout { background-color: " +
      color_.withOpacity(0.15).css() + "; border: 1px solid " + color_.withOpacity(0.4).css() +
      "; border-radius: 8px; padding: 4px 8px; } .chart-readout-text { color: " + color_.css() + "; }");
  layOut();
  redraw();
}

void TimeSeriesChart::layOut() {
  const bool none = values_.empty();
  empty_.set_visible(none);
  area_.set_visible(!none);
  labels_.set_visible(!none);
  // Chips are only hidden here; showing them is left to update(), which knows whether stats came.
  if (none) chips_.set_visible(false);

  ui::WidgetDisposal::takeOutChildren(labels_);
  const std::vector<std::size_t> indexes = time_series_plot::labelIndexes(values_.size());
  for (std::size_t j = 0; j < indexes.size(); ++j) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*label, time_series_plot::timeLabelOf(points_[indexes[j]]));
    label->get_style_context()->add_class("dim-label");
    ui::addWidgetCss(*label, "* { font-size: 10px; }");
    // At least two labels exist whenever the loop runs, so first and last are different ones. They
    // align outwards because their samples lie on the chart's edges.
    label->set_halign(j == 0 ? Gtk::ALIGN_START : j + 1 == indexes.size() ? Gtk::ALIGN_END : Gtk::ALIGN_CENTER);
    labels_.pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    // labels_ ignores show_all(), so a label made after construction must be shown by itself.
    label->show();
  }
  showSelection();
}

// The bounds check guards both lookups below. With sample 7 selected, an update to 5 samples hides
// the read-out but keeps the selection, and a later update to 10 shows it again.
void TimeSeriesChart::showSelection() {
  const bool fits = selected_ && *selected_ < values_.size();
  readoutBox_.set_visible(fits);
  if (fits) ui::PlainText::set(readout_, time_series_plot::readout(points_[*selected_], values_[*selected_], unit_));
}

void TimeSeriesChart::redraw() {
  ++redraws_;
  area_.queue_draw();
}

// Movement within one sample's band costs no redraw: on 300 pixels with 4 samples, x = 120 and x =
// 140 both give index 1.
void TimeSeriesChart::hover(double x) {
  auto index = time_series_plot::indexAt(x, area_.get_allocated_width(), values_.size());
  if (!index || index == selected_) return;
  selected_ = index;
  showSelection();
  redraw();
}

// Unlike hover(), this redraws even when the pressed sample is already selected.
void TimeSeriesChart::press(double x) {
  auto index = time_series_plot::indexAt(x, area_.get_allocated_width(), values_.size());
  if (!index) return;
  selected_ = index;
  showSelection();
  redraw();
}

void TimeSeriesChart::leave() {
  if (!selected_) return;
  selected_.reset();
  showSelection();
  redraw();
}

// Uses the same allocated width as hover() and press(), so the marker lands on the sample they
// picked.
bool TimeSeriesChart::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  time_series_plot::paint(cr->cobj(), area_.get_allocated_width(), area_.get_allocated_height(), values_, range_,
                          color_, selected_);
  return true;
}

std::vector<std::string> TimeSeriesChart::chipTexts() const {
  std::vector<std::string> texts;
  for (const Gtk::Label& chip : chipLabels_) texts.push_back(chips_.get_visible() ? chip.get_text().raw() : "");
  return texts;
}

std::string TimeSeriesChart::readoutText() const { return readoutBox_.get_visible() ? readout_.get_text().raw() : ""; }

std::vector<std::string> TimeSeriesChart::timeLabels() const {
  std::vector<std::string> texts;
  for (const Gtk::Widget* child : labels_.get_children()) {
    if (auto* label = dynamic_cast<const Gtk::Label*>(child)) texts.push_back(label->get_text().raw());
  }
  return texts;
}

}  // namespace quorlen::app
