#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "app/commerce/usage_cards.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class ActivitySpinner;

// The console's usage tab: the company's training figures and consumption
// history read from the backend, and its plan's seats, storage and AI tokens
// from the live tenant configuration.
class BillingUsageTab : public Gtk::Box {
 public:
  static constexpr const char* kLoadFailed = "Falha ao carregar métricas de uso.";
  static constexpr const char* kUnknown = "—";

  BillingUsageTab();
  ~BillingUsageTab() override;

  // The company both reads are about: the session's chosen company, else the
  // signed-in user's; none without either.
  static std::optional<std::string> currentCompanyId();
  // Metric cards per row for an available width.
  static int columnsFor(int width) { return width > 800 ? 4 : 2; }
  // Share of the history bar: minutes over the scale (at least 1), kept
  // within 0.05 … 1.
  static double historyShare(double minutes, double scale);

  void reload();
  bool loading() const { return loading_; }
  Gtk::Button& refreshButton() { return refresh_; }
  // "Título|valor|subtítulo" of the four metric cards, in order.
  std::vector<std::string> metricTexts() const;
  int metricColumns() const { return columns_; }
  bool showsFailure() const { return failure_.get_visible(); }
  std::string failureText() const { return failure_.get_text(); }
  bool showsUsageSpinner() const;
  UsageCards& usageCards() { return usage_; }
  // The history rows as shown: label, share of the bar, minutes text.
  struct HistoryLine {
    std::string month;
    double share = 0;
    std::string minutes;
    std::string tokens;
    std::string sessions;
  };
  const std::vector<HistoryLine>& historyLines() const { return historyLines_; }
  bool showsHistory() const { return history_.get_visible(); }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  async::Task<void> loadMetrics();
  void showMetrics();
  void showHistory();
  void showUsage();
  bool open() const;

  bool loading_ = true;
  std::uint64_t generation_ = 0;
  std::optional<nlohmann::json> metrics_;
  std::optional<nlohmann::json> consumption_;
  bool metricsFailed_ = false;
  bool historyFailed_ = false;
  int columns_ = 2;
  std::vector<HistoryLine> historyLines_;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 24};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Button refresh_;
  Gtk::Label failure_;
  Gtk::Stack metricsStack_;
  ActivitySpinner* metricsSpinner_ = nullptr;
  Gtk::FlowBox grid_;
  std::vector<Gtk::Label*> metricLabels_;
  Gtk::Stack usageStack_;
  ActivitySpinner* usageSpinner_ = nullptr;
  UsageCards usage_;
  Gtk::Box history_{Gtk::ORIENTATION_VERTICAL, 12};
  sigc::connection relayout_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
