#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/console/operators_service.h"
#include "platform/ui/overlays/dialog_box.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class AppLocalizations;

// The operator's editor of one company's seats, storage and AI-token limits.
// Each field must hold a whole number of -1 or more (-1: unlimited); a typo
// is pointed out under its field and nothing is sent.
class CompanyLimitsDialog : public ui::DialogBox {
 public:
  static constexpr const char* kInvalid = "Valor inválido";

  // The field's limit, or none when it is not a whole number ≥ -1.
  static std::optional<std::int64_t> parseLimit(const std::string& text);
  // The fields' first texts: the company's limits; absent seats and tokens
  // as the card counts them (15, 100000), absent storage empty.
  static std::array<std::string, 3> prefill(const nlohmann::json& company);
  static std::string titleOf(const nlohmann::json& company);

  CompanyLimitsDialog(const nlohmann::json& company, const AppLocalizations& texts,
                      ui::DialogHandle<OperatorsService::Limits> handle);

  Gtk::Label& title() { return title_; }
  Gtk::Entry& field(int index) { return fields_[index]; }
  Gtk::Label& fieldError(int index) { return errors_[index]; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& saveButton() { return save_; }

 private:
  void save();

  ui::DialogHandle<OperatorsService::Limits> handle_;
  Gtk::Label title_;
  Gtk::Label labels_[3];
  Gtk::Entry fields_[3];
  Gtk::Label errors_[3];
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancel_;
  Gtk::Button save_;
};

}  // namespace quorlen::app
