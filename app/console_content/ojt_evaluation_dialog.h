#pragma once

#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/togglebutton.h>

#include "app/core/controls/hinted_text_view.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_box.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::ui {
class Messenger;
}

namespace quorlen::app {

class AppLocalizations;

// The practical evaluation of one learner: approve or reject (one choice,
// approve at the start) with notes, which a rejection requires. Confirm
// closes with the choice and the trimmed notes; Cancel, Escape and a click
// outside close without an answer.
class OjtEvaluationDialog : public ui::DialogBox {
 public:
  struct Verdict {
    bool approved = true;
    std::string notes;
  };

  OjtEvaluationDialog(const AppLocalizations& texts, const std::string& learner, const std::string& track,
                      ui::DialogHandle<Verdict> handle, ui::Messenger* messenger);

  static async::Task<std::optional<Verdict>> ask(const Gtk::Widget& context, std::string learner, std::string track);

  void choose(bool approve);
  bool approveChosen() const { return approve_; }
  void confirm();

  Gtk::ToggleButton& approveTile() { return approveTile_; }
  Gtk::ToggleButton& rejectTile() { return rejectTile_; }
  HintedTextView& notes() { return notes_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& confirmButton() { return confirm_; }

 private:
  const AppLocalizations& texts_;
  ui::DialogHandle<Verdict> handle_;
  ui::Messenger* messenger_;
  bool approve_ = true;
  bool syncing_ = false;
  Gtk::ToggleButton approveTile_;
  Gtk::ToggleButton rejectTile_;
  HintedTextView notes_;
  Gtk::Button cancel_;
  Gtk::Button confirm_;
};

}  // namespace quorlen::app
