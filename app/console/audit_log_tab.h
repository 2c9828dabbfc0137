#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

// The company's audit trail: filters, the paged list, the chain's verification and the CSV export.
// An empty company id reads the trail of the signed-in user's own company. Portuguese only.
class AuditLogTab : public Gtk::Box {
 public:
  static constexpr const char* kExportTitle = "Exportar CSV (LGPD)";

  explicit AuditLogTab(std::string companyId = "");
  ~AuditLogTab() override;

  const std::string& companyId() const { return companyId_; }

  // ---- Pure rules ----------------------------------------------------------------
  // "#RRGGBB" of an action code: the first of CREATE, UPDATE/LIMITS, DELETE, CERTIFICATE that it holds.
  static std::string actionColor(std::string_view action);
  // First and last eight characters around "..." from 17 characters on.
  static std::string shortHash(std::string_view hash);
  // Local "dd/MM/yyyy HH:mm:ss"; the text as received when it does not parse.
  static std::string localDate(std::string_view timestamp);
  // Lines holding more than blanks, less the header line.
  static std::int64_t csvRecordCount(std::string_view csv);
  // "trilha_auditoria_" + the local date + ".csv".
  static std::string exportFileName();

  // ---- State and controls, for the page's owner and tests -------------------------
  enum class ListState { Loading, Failed, Shown };
  ListState listState() const { return listState_; }
  const std::vector<nlohmann::ordered_json>& logs() const { return logs_; }
  std::int64_t currentPage() const { return currentPage_; }
  std::int64_t totalPages() const { return totalPages_; }
  const std::optional<nlohmann::ordered_json>& integrityResult() const { return integrityResult_; }
  // The header's look: false only after a verification said the chain is broken.
  bool chainShownValid() const;
  bool verifyFailed() const { return verifyFailed_; }

  Gtk::Entry& emailField() { return email_; }
  Gtk::ComboBoxText& actionFilter() { return action_; }
  Gtk::Button& verifyButton() { return verify_; }
  Gtk::Button& exportButton() { return export_; }
  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Box& listArea() { return list_; }
  Gtk::Box& header() { return header_; }
  Gtk::Label& pageLabel() { return pageLabel_; }
  Gtk::Box& pagination() { return pagination_; }
  // Opens the details of the record at `index` of the page.
  void openDetails(size_t index);

 private:
  std::optional<std::string> effectiveCompanyId() const;
  std::optional<std::string> actionFilterValue() const;
  std::optional<std::string> emailFilterValue() const;
  void load();
  async::Task<void> loadPage(std::uint64_t ticket, std::optional<std::string> action, std::optional<std::string> email,
                             std::optional<std::string> company, std::int64_t page);
  async::Task<void> verifyChain();
  async::Task<void> exportCsv();
  // Asks where to save the export and writes it there, tab or no tab; the
  // tab hears of it only while `alive` holds.
  static async::Task<void> saveCsv(AuditLogTab* tab, async::LifetimeToken::Weak alive, std::string csv,
                                   std::int64_t count);
  void showList();
  void showHeader();
  void showPagination();
  std::unique_ptr<Gtk::Widget> recordCard(size_t index);

  std::string companyId_;
  // In the server's key order, as the details show them.
  std::vector<nlohmann::ordered_json> logs_;
  std::int64_t total_ = 0;
  std::int64_t currentPage_ = 1;
  std::int64_t totalPages_ = 1;
  ListState listState_ = ListState::Loading;
  bool verifying_ = false;
  bool verifyFailed_ = false;
  bool exporting_ = false;
  std::optional<nlohmann::ordered_json> integrityResult_;
  std::string selectedAction_ = "ALL";
  // Only the newest page read may change the page.
  std::uint64_t readTicket_ = 0;
  bool started_ = false;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label headerTitle_;
  Gtk::Label headerBadge_;
  Gtk::Label headerText_;
  Gtk::Label headerIcon_;
  Gtk::Label verifyError_;
  Gtk::Button verify_;
  Gtk::Box filters_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry email_;
  Gtk::ComboBoxText action_;
  Gtk::Button export_;
  Gtk::Button refresh_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box pagination_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button previous_;
  Gtk::Label pageLabel_;
  Gtk::Button next_;
  std::vector<std::unique_ptr<Gtk::Widget>> listWidgets_;

  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
