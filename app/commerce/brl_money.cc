/*
 * Rounds the amount to whole cents once and builds the text from that integer: 1234.5 becomes
 * 123450, then 1234 reais and 50 cents.
 */
#include "app/commerce/brl_money.h"

#include <cmath>
#include <cstdint>

namespace quorlen::app {

std::string BrlMoney::format(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  // Past this the cents no longer fit; such amounts are not real prices.
  constexpr double kLargest = 9.0e15;
  amount = std::fmax(-kLargest, std::fmin(kLargest, amount));
  const std::int64_t cents = std::llround(amount * 100);
  // Taken after rounding, so -0.004 shows as R$ 0,00 with no minus sign.
  const bool negative = cents < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t(-cents) : std::uint64_t(cents);
  const std::string whole = std::to_string(magnitude / 100);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // For 1234 three digits remain at index 1, so the dot goes there.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  const unsigned fraction = unsigned(magnitude % 100);
  std::string text = negative ? "-R$ " : "R$ ";
  text += grouped;
  text += ',';
  text += char('0' + fraction / 10);
  text += char('0' + fraction % 10);
  return text;
}

}  // namespace quorlen::app
