#pragma once

#include "app/core/root/placeholder_screen.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The coin top-up dialog; closes with true once the new balance is stored in
// the signed-in user. Not built yet: a named dialog body that keeps its handle.
class RechargeDialog : public PlaceholderScreen {
 public:
  explicit RechargeDialog(ui::DialogHandle<bool> handle);

  const ui::DialogHandle<bool>& handle() const { return handle_; }

 private:
  ui::DialogHandle<bool> handle_;
};

}  // namespace quorlen::app
