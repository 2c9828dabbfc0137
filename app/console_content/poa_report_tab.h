#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "app/core/models/poa_report_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::ui {
class VirtualList;
}

namespace quorlen::app {

// The proof-of-attention report (second compliance sub-tab): every learner
// and video with the share watched, the time and the certificate, filtered
// locally by text (learner or video, case-insensitive by Unicode rules), sector
// and status. Loads at construction, so the first frame shows the spinner;
// a failed read shows a failure line with a retry, never "no match". The
// search text and the chosen sector stay across a reload and a language
// switch.
class PoaReportTab : public Gtk::Box {
 public:
  // A row's searchable texts, lower-cased once per load.
  struct SearchKey {
    std::string username;
    std::string videoTitle;
  };
  struct Filters {
    std::string query;  // lower-cased, not trimmed
    std::optional<std::string> department;
    std::optional<bool> certified;
  };

  static std::string lowered(const std::string& text);
  static std::vector<SearchKey> searchKeysOf(const std::vector<PoaReportModel>& rows);
  // Indexes of the rows that pass, in row order.
  static std::vector<std::size_t> filter(const std::vector<PoaReportModel>& rows, const std::vector<SearchKey>& keys,
                                         const Filters& filters);
  // Sectors in order of first appearance, without none and "".
  static std::vector<std::string> departmentsOf(const std::vector<PoaReportModel>& rows);
  // One decimal, a point as separator: 99.96 gives "100.0%".
  static std::string progressText(double percentage);
  // The certificate's day as parsed (UTC): dd/MM/yyyy.
  static std::string certificateDate(const DateTime& when);

  PoaReportTab();
  ~PoaReportTab() override;

  bool isLoading() const { return loading_; }
  bool loadFailed() const { return failed_; }
  const std::vector<std::size_t>& shownRows() const { return shown_; }
  const std::vector<PoaReportModel>& rows() const { return rows_; }
  Gtk::Entry& searchEntry() { return search_; }
  Gtk::ComboBoxText& sectorSelector() { return sector_; }
  Gtk::ComboBoxText& statusSelector() { return status_; }
  ui::VirtualList* list() const { return list_; }

  void fetchReport();

 private:
  void applyTexts();
  void applyFilters();
  void fillSectors();
  void showResults();

  std::vector<PoaReportModel> rows_;
  std::vector<SearchKey> keys_;
  std::vector<std::size_t> shown_;
  Filters filters_;
  bool loading_ = false;
  bool failed_ = false;
  std::uint64_t latestLoad_ = 0;
  bool fillingSectors_ = false;

  Gtk::Stack stack_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Entry search_;
  Gtk::ComboBoxText sector_;
  Gtk::ComboBoxText status_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Button refresh_;
  Gtk::Box failure_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label failureText_;
  Gtk::Button retry_;
  Gtk::Box results_{Gtk::ORIENTATION_VERTICAL, 0};
  // What results_ shows ("no match" or the table), owned here: a managed
  // widget taken out of its box would outlive the view.
  std::unique_ptr<Gtk::Widget> shownResults_;
  ui::VirtualList* list_ = nullptr;
  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
