#include "app/commerce/checkout_sheet.h"

namespace quorlen::app {

CheckoutSheet::CheckoutSheet(nlohmann::ordered_json product)
    : PlaceholderScreen("CheckoutSheet"), product_(std::move(product)) {}

}  // namespace quorlen::app
