#include "app/console/admin_change_password_dialog.h"

#include <memory>

#include "platform/ui/overlays/dialogs.h"

namespace quorlen::app {

AdminChangePasswordDialog::AdminChangePasswordDialog() : PlaceholderScreen("AdminChangePasswordDialog") {}

async::Task<std::optional<bool>> AdminChangePasswordDialog::show(const Gtk::Widget& context) {
  ui::DialogBuilder<bool> builder = [](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto dialog = std::make_unique<AdminChangePasswordDialog>();
    dialog->handle_ = handle;
    return dialog;
  };
  return ui::showDialog<bool>(context, std::move(builder));
}

void AdminChangePasswordDialog::finish(bool result) {
  if (handle_) handle_->close(result);
}

}  // namespace quorlen::app
