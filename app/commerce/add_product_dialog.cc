#include "app/commerce/add_product_dialog.h"

#include <memory>

#include "platform/ui/overlays/dialogs.h"

namespace quorlen::app {

AddProductDialog::AddProductDialog() : PlaceholderScreen("AddProductDialog") {}

async::Task<std::optional<bool>> AddProductDialog::show(const Gtk::Widget& context) {
  ui::DialogBuilder<bool> builder = [](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto dialog = std::make_unique<AddProductDialog>();
    dialog->handle_ = handle;
    return dialog;
  };
  return ui::showDialog<bool>(context, std::move(builder));
}

void AddProductDialog::finish(bool result) {
  if (handle_) handle_->close(result);
}

}  // namespace quorlen::app
