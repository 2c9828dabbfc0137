#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <nlohmann/json.hpp>

#include "app/console/time_series_chart.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

// The operators' view of the backend's health: readiness of its components,
// a time series of four metrics, recent incidents, test alerts, the digest
// and a self-diagnosis. Readiness, incidents and the series are read at once;
// each kind of data keeps only the newest request's reply.
class HealthTab : public Gtk::Box {
 public:
  struct Metric {
    const char* key;
    const char* label;
    std::uint32_t color;
    const char* unit;
    const char* statsKey;
  };
  static const std::vector<Metric>& metrics();
  static constexpr const char* kIncidentsFailed = "Falha ao carregar incidentes.";
  static constexpr const char* kSeriesFailed = "Falha ao carregar série temporal.";

  HealthTab();
  ~HealthTab() override;

  // Starts a health load; the tab shows its spinner at once.
  void reload();

  enum class State { Loading, Failed, Report };
  State state() const;
  const std::optional<std::string>& errorText() const { return error_; }
  const std::string& selectedWindow() const { return window_; }
  const std::string& selectedMetric() const { return metric_; }
  bool seriesLoading() const { return seriesLoading_; }
  bool seriesFailed() const { return seriesFailed_; }
  bool incidentsFailed() const { return incidentsFailed_; }
  const nlohmann::json& incidents() const { return incidents_; }
  TimeSeriesChart& chart() { return chart_; }

  // The controls of the body now shown (nullptr when not shown).
  Gtk::Button* windowChip(const std::string& window) const;
  Gtk::Button* metricChip(const std::string& key) const;
  Gtk::Button* alertButton(const std::string& severity) const;
  Gtk::Button* digestButton() const { return digest_; }
  Gtk::Button* diagnoseButton() const { return diagnose_; }
  Gtk::Button* retryButton() const { return retry_; }
  // Whether the body still has to be laid out again for the latest state.
  bool renderPending() const { return renderIdle_.connected(); }

  void selectWindow(const std::string& window);
  void selectMetric(const std::string& key);
  void triggerTestAlert(const std::string& severity);
  void sendDigest();
  void selfDiagnose();

 private:
  static async::Task<void> load(HealthTab* self, async::LifetimeToken::Weak alive);
  static async::Task<void> loadSeries(HealthTab* self, async::LifetimeToken::Weak alive, std::string window);
  static async::Task<void> runTestAlert(HealthTab* self, async::LifetimeToken::Weak alive, std::string severity);
  static async::Task<void> runDigest(HealthTab* self, async::LifetimeToken::Weak alive);
  static async::Task<void> runDiagnosis(HealthTab* self, async::LifetimeToken::Weak alive);
  // Whether the tab's page is on its navigator: only then does it speak.
  static bool shown(const HealthTab& self);
  void render();
  void renderNow();
  void updateChart();
  Gtk::Widget* buildReport();
  Gtk::Widget* buildSeriesCard();
  Gtk::Widget* buildIncidentsCard();

  bool loading_ = false;
  std::optional<std::string> error_;
  std::optional<nlohmann::json> report_;
  nlohmann::json incidents_ = nlohmann::json::array();
  bool incidentsFailed_ = false;
  std::optional<nlohmann::json> series_;
  bool seriesFailed_ = false;
  bool seriesLoading_ = false;
  bool triggering_ = false;
  bool sendingDigest_ = false;
  std::string metric_ = "memoryUsedMB";
  std::string window_ = "24h";
  // The window asked for last; a health load reads the series for it.
  std::string wantedWindow_ = "24h";
  std::uint64_t healthGeneration_ = 0;
  std::uint64_t seriesGeneration_ = 0;

  TimeSeriesChart chart_;
  Gtk::Widget* body_ = nullptr;
  std::map<std::string, Gtk::Button*> windowChips_;
  std::map<std::string, Gtk::Button*> metricChips_;
  std::map<std::string, Gtk::Button*> alertButtons_;
  Gtk::Button* digest_ = nullptr;
  Gtk::Button* diagnose_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  sigc::connection renderIdle_;
  async::LifetimeToken lifetime_;
  // Last member: its tasks go before the widgets they touch.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
