#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The report sheet of one video: the reasons as a single choice (none
// chosen at first), "Enviar Denúncia" once one is chosen, "Cancelar". The
// chosen label is the reason sent. An accepted report (201) closes the sheet
// with true; anything else leaves it open with the choice kept.
class ReportSheet : public Gtk::Box {
 public:
  static const std::array<const char*, 6>& reasons();

  ReportSheet(std::string videoId, ui::DialogHandle<bool> handle);
  ~ReportSheet() override;

  const std::optional<std::string>& selectedReason() const { return selectedReason_; }
  const std::vector<Gtk::RadioButton*>& reasonButtons() const { return reasonButtons_; }
  Gtk::Button& sendButton() { return send_; }
  Gtk::Button& cancelButton() { return cancel_; }

 private:
  void choose(const std::string& reason);
  async::Task<void> submitVideoReport(std::string reason);

  std::string videoId_;
  ui::DialogHandle<bool> handle_;
  std::optional<std::string> selectedReason_;

  Gtk::Label title_;
  Gtk::Label prompt_;
  Gtk::Box choices_;
  // Holds the group's selection while no reason is chosen; never shown.
  Gtk::RadioButton none_;
  std::vector<Gtk::RadioButton*> reasonButtons_;
  Gtk::Button send_;
  Gtk::Button cancel_;

  // Last: its parked tasks go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
