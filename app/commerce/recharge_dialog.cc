#include "app/commerce/recharge_dialog.h"

namespace quorlen::app {

RechargeDialog::RechargeDialog(ui::DialogHandle<bool> handle)
    : PlaceholderScreen("RechargeDialog"), handle_(std::move(handle)) {}

}  // namespace quorlen::app
