#include "platform/text/percentage.h"

#include <cmath>

namespace quorlen::text {

int Percentage::of(double ratio) {
  // The allowance is far below one hundredth of a percent, so a real
  // fraction is still cut while a product one ulp short of a whole is not.
  const double value = std::floor(ratio * 100 + 1e-7);
  if (!std::isfinite(value) || value <= 0) return 0;
  return value >= 1e9 ? 1000000000 : static_cast<int>(value);
}

std::string Percentage::text(double ratio) { return std::to_string(of(ratio)) + "%"; }

}  // namespace quorlen::text
