#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "platform/ui/navigation/result_slot.h"
#include "platform/ui/overlays/overlay_host.h"

namespace quorlen::test {

// One of the program's dialogs and sheets, filled with demo-like data.
struct ModalToOpen {
  // Opens it above `context`; gives its result slot when the caller may
  // close it through that.
  using Open = std::function<std::shared_ptr<ui::ResultSlot>(Gtk::Widget& context)>;
  std::string name;
  Open open;
  // Texts of the language tables that this one shows in Portuguese in every
  // language, as the product has them there.
  std::set<std::string> keptPortuguese = {};
};

// Every dialog and sheet, for a signed-in manager: the console's state
// holder must be in scope of the context they open above.
std::vector<ModalToOpen> everyModal();

// Closes the top modal as Escape does; one that refuses through `slot`
// when given, else through its own cancel button, as a user would.
void closeTopModal(ui::OverlayHost& host, const std::shared_ptr<ui::ResultSlot>& slot);

}  // namespace quorlen::test
