#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Key readers for the shop's records (products and orders), kept as the JSON
// objects the backend sends so every key it adds survives a round trip. One
// place for the fallbacks, shared by the learner's shop and the console's.
namespace quorlen::app::shop_record {

// "id", else "_id"; empty when neither is a text.
std::string productId(const nlohmann::ordered_json& product);

// "category"; "retail" when absent or not a text.
std::string category(const nlohmann::ordered_json& product);

// A product whose "type" is exactly "digital" is delivered at once; anything else is shipped.
bool isDigital(const nlohmann::ordered_json& product);

// The coins charged for one unit: the integer part of "price" (toward zero).
// None when "price" is not a number.
std::optional<std::int64_t> unitPrice(const nlohmann::ordered_json& product);

// "price" written as the reply wrote it ("299.9"); none when not a number.
std::optional<std::string> priceText(const nlohmann::ordered_json& product);

// A member of the order's "fulfillmentDetails" ("voucherCode", "voucherPin",
// "activationUrl"); empty when the object or the member is absent or not a text.
std::string fulfilment(const nlohmann::ordered_json& order, const char* key);

// The "name" of the order's first item; none when absent.
std::optional<std::string> firstItemName(const nlohmann::ordered_json& order);

// A text member, or none when absent or of another type.
std::optional<std::string> text(const nlohmann::ordered_json& record, const char* key);

}  // namespace quorlen::app::shop_record
