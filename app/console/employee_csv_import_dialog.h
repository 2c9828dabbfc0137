#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/console/employee_csv_file.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_box.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class ActivitySpinner;
class AppLocalizations;
class ManagementProvider;

// The employee CSV import: pick a file, check it (strict UTF-8, a header and
// a data line), preview five people, then send the whole text unchanged. A
// refused file leaves nothing to send, so confirm never sends a file the
// administrator tried to replace. Modal; a click outside does not close it.
class EmployeeCsvImportDialog : public ui::DialogBox {
 public:
  // `result` shows the result on the opener (only while it is shown).
  EmployeeCsvImportDialog(ManagementProvider& provider, const AppLocalizations& texts, ui::DialogHandle<bool> handle,
                          std::function<void(const std::string&)> result);
  ~EmployeeCsvImportDialog() override;

  // The snack-bar text of a reply: the counts when both are absent or whole
  // numbers of at least 0, else the reply's "message", else a fixed text.
  static std::string resultText(const nlohmann::json& reply, const AppLocalizations& texts);

  const std::optional<std::string>& fileName() const { return fileName_; }
  const std::optional<std::string>& content() const { return content_; }
  std::size_t rowCount() const { return rowCount_; }
  const std::optional<std::string>& error() const { return error_; }
  bool isImporting() const { return importing_; }
  // Picks that have ended (read, refused or cancelled).
  std::size_t picksEnded() const { return picksEnded_; }
  Gtk::Button& pickButton() { return pick_; }
  Gtk::Button& changeButton() { return change_; }
  Gtk::Button& confirmButton() { return confirm_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& closeButton() { return close_; }

 private:
  async::Task<void> pickCsvFile();
  async::Task<void> readCsvFile();
  void submitImport();
  void refuse(std::string message);
  void update();

  ManagementProvider& provider_;
  const AppLocalizations& texts_;
  ui::DialogHandle<bool> handle_;
  std::function<void(const std::string&)> result_;
  std::optional<std::string> fileName_;
  std::optional<std::string> content_;
  std::vector<EmployeeCsvFile::Row> previewRows_;
  std::size_t rowCount_ = 0;
  bool importing_ = false;
  std::size_t picksEnded_ = 0;
  std::optional<std::string> error_;

  Gtk::Button close_;
  Gtk::Button pick_;
  Gtk::Box fileBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label fileLabel_;
  Gtk::Button change_;
  Gtk::Box preview_{Gtk::ORIENTATION_VERTICAL, 0};
  // Owned here and replaced whole: removing managed children would leave them alive.
  std::unique_ptr<Gtk::Box> previewContent_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label errorLabel_;
  Gtk::Button cancel_;
  Gtk::Button confirm_;
  Gtk::Box confirmContent_{Gtk::ORIENTATION_HORIZONTAL, 6};
  ActivitySpinner* spinner_ = nullptr;
  Gtk::Widget* checkMark_ = nullptr;
  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
