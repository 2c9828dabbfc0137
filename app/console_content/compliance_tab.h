#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>

#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class ComplianceProvider;

// The compliance dashboard (console tab): rate and counters, filters by
// track, sector and region, one audit record per employee and track (a table
// from a window of 600 pixels, cards below), certificate downloads and the
// filtered report as CSV (formulas neutralised) or PDF. Reads the summary and
// the tracks after its first frame. Files are written only after the user
// chose a place, atomically, even when the view has gone by then.
class ComplianceTab : public Gtk::Box {
 public:
  static constexpr int kTableWidth = 600;

  // Cell texts of a record: a value that is not text counts as absent.
  static std::string collaboratorOf(const nlohmann::json& record);
  static std::string textOr(const nlohmann::json& record, const char* key, const char* fallback);
  // "verificationHash", else "certificateHash", else "-".
  static std::string auditHashOf(const nlohmann::json& record);
  // The first eight characters of a longer hash.
  static std::string shortHash(const std::string& hash);
  // "completedAt" as a local yyyy-MM-dd; "-" when absent or unreadable.
  static std::string completionDateOf(const nlohmann::json& record);
  // 0.8567 gives "85.7%".
  static std::string rateText(double rate);
  // "Certificado_" + the hash with characters outside [A-Za-z0-9_-] as "_" + ".pdf".
  static std::string certificateFileName(const std::string& hash);
  // Only a completed record with a certificate id offers its certificate.
  static std::optional<std::string> certificateIdOf(const nlohmann::json& record);
  // KPI cards per row: four from an available width over 800, else two.
  static int kpisPerRow(int availableWidth) { return availableWidth > 800 ? 4 : 2; }

  ComplianceTab();
  ~ComplianceTab() override;

  bool isExporting() const { return exporting_; }
  bool showsTable() const { return wide_; }
  bool buildPending() const { return body_.rebuildPending(); }
  // KPI cards per row as last laid out.
  int kpisShownPerRow() const { return kpis_ ? static_cast<int>(kpis_->get_max_children_per_line()) : 0; }
  Gtk::Button* csvButton() const { return csv_; }
  Gtk::Button* pdfButton() const { return pdf_; }

 protected:
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& self);
  Gtk::Widget* recordRow(const nlohmann::json& record, bool table);
  Gtk::Widget* certificateAction(const nlohmann::json& record);
  void startExport(bool pdf);
  void startCertificate(std::string certificateId, std::string hash);
  bool windowIsWide() const;

  // Saves `bytes` through the save dialog; messages only while `alive` holds.
  static async::Task<void> saveAndReport(ComplianceTab* view, async::LifetimeToken::Weak alive, std::string title,
                                         std::string name, std::string bytes, std::string savedPrefix);
  static async::Task<void> runExport(ComplianceTab* view, async::LifetimeToken::Weak alive,
                                     std::shared_ptr<ComplianceProvider> holder, bool pdf);
  static async::Task<void> runCertificate(ComplianceTab* view, async::LifetimeToken::Weak alive,
                                          std::string certificateId, std::string hash);

  ui::Rebuilder body_;
  bool exporting_ = false;
  std::map<std::string, bool> downloadingCerts_;
  bool started_ = false;
  bool wide_ = true;
  int kpisPerRow_ = 2;
  Gtk::FlowBox* kpis_ = nullptr;
  Gtk::Button* csv_ = nullptr;
  Gtk::Button* pdf_ = nullptr;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
