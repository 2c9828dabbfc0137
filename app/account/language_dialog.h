#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The four UI languages, the current one marked. Closes with the chosen
// language code; dismissing it yields nothing.
class LanguageDialog : public Gtk::Box {
 public:
  struct Option {
    const char* code;
    const char* name;
  };
  // In the order they are offered.
  static const std::vector<Option>& options();

  LanguageDialog(ui::DialogHandle<std::string> handle, std::string title, std::string currentCode);

  // One per option, in the order of options().
  const std::vector<Gtk::Button*>& optionButtons() const { return buttons_; }
  const std::string& currentCode() const { return currentCode_; }

 private:
  ui::DialogHandle<std::string> handle_;
  std::string currentCode_;
  Gtk::Label title_;
  std::vector<Gtk::Button*> buttons_;
};

}  // namespace quorlen::app
