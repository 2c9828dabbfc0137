#pragma once

#include <string>

namespace quorlen::app {

// Amounts in reais as the console's shop shows them: "R$ 1.234,50". Written
// by hand so that neither the installed locales nor the interface language
// nor a product's own currency changes it.
class BrlMoney {
 public:
  // Rounded to cents; a value that is not finite shows as R$ 0,00.
  static std::string format(double amount);
};

}  // namespace quorlen::app
