/*
 * Reads single keys from product and order JSON without throwing on a missing key or a wrong type:
 * each reader checks the type before it converts, and the text readers share text().
 */
#include "app/commerce/shop_record.h"

#include <cmath>
#include <limits>

namespace quorlen::app::shop_record {

using Json = nlohmann::ordered_json;

std::optional<std::string> text(const Json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string productId(const Json& product) {
  if (!product.is_object()) return {};
  // "id" wins; "_id" only when "id" is missing (or null). A numeric id is kept as its digits.
  if (auto id = product.find("id"); id != product.end() && !id->is_null()) {
    if (id->is_string()) return id->get<std::string>();
    // An id of 42 becomes "42"; a fraction or a boolean is not taken as an id and falls through to
    // "_id".
    if (id->is_number_integer()) return id->dump();
  }
  return text(product, "_id").value_or("");
}

std::string category(const Json& product) { return text(product, "category").value_or("retail"); }

// A missing type is an empty optional, which never equals "digital".
bool isDigital(const Json& product) { return text(product, "type") == std::optional<std::string>("digital"); }

std::optional<std::int64_t> unitPrice(const Json& product) {
  if (!product.is_object()) return std::nullopt;
  auto it = product.find("price");
  if (it == product.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_integer()) {
    // Read as signed, an unsigned value above 9223372036854775807 would not fit, so it counts as
    // no price.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return it->get<std::int64_t>();
  }
  // 299.9 gives 299 and -0.5 gives 0. The bound lies just under 2^63, about 9.22e18, from where
  // the cast would be undefined.
  const double value = std::trunc(it->get<double>());
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::optional<std::string> priceText(const Json& product) {
  if (!product.is_object()) return std::nullopt;
  auto it = product.find("price");
  if (it == product.end() || !it->is_number()) return std::nullopt;
  // Coins are whole numbers: a price sent as 25.0 reads "25"; a real
  // fraction keeps its digits.
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // The size bound keeps the cast within range; 299.9 fails the whole-number test and goes on to
    // dump().
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
      return std::to_string(static_cast<long long>(value));
    }
  }
  return it->dump();
}

std::string fulfilment(const Json& order, const char* key) {
  if (!order.is_object()) return {};
  auto details = order.find("fulfillmentDetails");
  if (details == order.end()) return {};
  // text() also copes with details that are no object, such as null; the result is then empty.
  return text(*details, key).value_or("");
}

std::optional<std::string> firstItemName(const Json& order) {
  if (!order.is_object()) return std::nullopt;
  auto items = order.find("items");
  if (items == order.end() || !items->is_array() || items->empty()) return std::nullopt;
  return text(items->front(), "name");
}

}  // namespace quorlen::app::shop_record
