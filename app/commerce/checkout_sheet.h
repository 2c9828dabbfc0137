#pragma once

#include <nlohmann/json.hpp>

#include "app/core/root/placeholder_screen.h"

namespace quorlen::app {

// The sheet that redeems one product for coins. Not built yet: a named sheet
// that keeps its product.
class CheckoutSheet : public PlaceholderScreen {
 public:
  explicit CheckoutSheet(nlohmann::ordered_json product);

  const nlohmann::ordered_json& product() const { return product_; }

 private:
  nlohmann::ordered_json product_;
};

}  // namespace quorlen::app
