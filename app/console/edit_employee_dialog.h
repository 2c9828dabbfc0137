#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class ActivitySpinner;
class AppLocalizations;
class ManagementProvider;

// Sets one employee's role, sector and region. Sector and region are picked
// among the company's known names, set to none, or typed as a new name; the
// save sends all three. The entries are built once when the dialog opens; a
// typed new name stays in its field across picks. The dialog closes on
// success and stays open, with every choice, on failure.
class EditEmployeeDialog : public Gtk::Box {
 public:
  // One entry of the sector or region choice: none, a new name, or a name
  // (kept apart, so a sector really called "Sem Setor" is a name).
  struct Option {
    enum class Kind { None, New, Name };
    Kind kind = Kind::None;
    std::string name;
    bool operator==(const Option&) const = default;
  };

  EditEmployeeDialog(nlohmann::json employee, ManagementProvider& provider, const AppLocalizations& texts,
                     ui::DialogHandle<bool> handle);
  ~EditEmployeeDialog() override;

  // Opens the dialog above `context`, in the language found there.
  static void show(const Gtk::Widget& context, nlohmann::json employee, ManagementProvider& provider);

  // The entries as the dialog builds them: none, the known non-empty names in
  // order, the record's own name when not among them, new.
  static std::vector<Option> optionsFor(const std::vector<std::string>& known, const std::string& current);

  Gtk::ComboBoxText& roleChoice() { return role_; }
  Gtk::ComboBoxText& departmentChoice() { return department_; }
  Gtk::ComboBoxText& regionChoice() { return region_; }
  Gtk::Entry& newDepartmentField() { return newDepartment_; }
  Gtk::Entry& newRegionField() { return newRegion_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& cancelButton() { return cancel_; }
  bool isSaving() const { return saving_; }

 private:
  void fillChoice(Gtk::ComboBoxText& choice, const std::vector<Option>& options, const char* noneLabel,
                  const char* newLabel, const std::string& current);
  void updateNewFields();
  void onSave();
  void setSaving(bool saving);

  nlohmann::json employee_;
  ManagementProvider& provider_;
  ui::DialogHandle<bool> handle_;
  const AppLocalizations& texts_;
  std::vector<Option> departmentOptions_;
  std::vector<Option> regionOptions_;
  Gtk::ComboBoxText role_;
  Gtk::ComboBoxText department_;
  Gtk::ComboBoxText region_;
  Gtk::Box newDepartmentBox_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Entry newDepartment_;
  Gtk::Label newDepartmentError_;
  Gtk::Box newRegionBox_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Entry newRegion_;
  Gtk::Label newRegionError_;
  Gtk::Button cancel_;
  Gtk::Button save_;
  ActivitySpinner* spinner_ = nullptr;
  Gtk::Label saveLabel_;
  bool saving_ = false;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
