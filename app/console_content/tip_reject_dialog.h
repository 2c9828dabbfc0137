#pragma once

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "app/core/controls/hinted_text_view.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

class AppLocalizations;

// Asks for the optional reason of a field tip's rejection. "Rejeitar" closes
// with the reason as typed; "Cancelar", Escape and a click outside close
// without an answer.
class TipRejectDialog : public Gtk::Box {
 public:
  TipRejectDialog(const AppLocalizations& texts, ui::DialogHandle<std::string> handle);

  // The typed reason (untrimmed) once "Rejeitar" is pressed; none otherwise.
  static async::Task<std::optional<std::string>> ask(const Gtk::Widget& context);

  HintedTextView& reason() { return reason_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& rejectButton() { return reject_; }

 private:
  ui::DialogHandle<std::string> handle_;
  HintedTextView reason_;
  Gtk::Button cancel_;
  Gtk::Button reject_;
};

}  // namespace quorlen::app
