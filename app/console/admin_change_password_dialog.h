#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/widget.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_box.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The signed-in administrator's password change: two masked fields, three
// live checks and the save through the profile update. A click outside never
// closes it, and nothing closes it while a save runs.
class AdminChangePasswordDialog : public ui::DialogBox {
 public:
  AdminChangePasswordDialog();
  ~AdminChangePasswordDialog() override;

  // Shows the dialog above `context`: true once the password was changed, false when cancelled or closed.
  static async::Task<std::optional<bool>> show(const Gtk::Widget& context);

  // Closes the dialog it is shown in with `result` (not while a save runs).
  void finish(bool result);

  // The checks, on the texts as typed; lengths in characters.
  static bool hasMinLength(std::string_view password);
  static bool hasNumberOrSpecial(std::string_view password);
  static bool passwordsMatch(std::string_view password, std::string_view confirmation);

  Gtk::Entry& passwordField() { return password_; }
  Gtk::Entry& confirmationField() { return confirmation_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Label& errorLabel() { return error_; }
  Gtk::Label& requirementLabel(int row) { return requirements_[row]; }
  bool requirementMet(int row) const { return met_[row]; }
  bool busy() const { return busy_; }

 private:
  void update();
  void applyTexts();
  async::Task<void> submit();

  std::optional<ui::DialogHandle<bool>> handle_;
  bool busy_ = false;
  bool met_[3] = {false, false, false};

  Gtk::Label title_, subtitle_, passwordLabel_, confirmationLabel_;
  Gtk::Button close_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label error_;
  Gtk::Entry password_;
  Gtk::Entry confirmation_;
  Gtk::Label requirements_[3];
  Gtk::Label marks_[3];
  Gtk::Button cancel_;
  Gtk::Button save_;
  Gtk::Label saveLabel_;
  Gtk::Spinner saveSpinner_;

  async::TaskScope tasks_;
};

}  // namespace quorlen::app
