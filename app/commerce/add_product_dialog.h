#pragma once

#include <optional>

#include <gtkmm/widget.h>

#include "app/core/root/placeholder_screen.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// Creates a shop product. Not built yet: a named dialog that a test closes with
// the result the real one gives.
class AddProductDialog : public PlaceholderScreen {
 public:
  AddProductDialog();

  // Shows the dialog above `context`: true once a product was saved, none when it was closed
  // any other way.
  static async::Task<std::optional<bool>> show(const Gtk::Widget& context);

  // Closes the dialog it is shown in with `result`.
  void finish(bool result);

 private:
  std::optional<ui::DialogHandle<bool>> handle_;
};

}  // namespace quorlen::app
