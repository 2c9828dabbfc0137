/*
 * Checks the readers that pull single values out of loosely shaped product and order JSON, where a
 * key may be missing, null or of another type. Each sample is parsed and handed to the readers,
 * which must answer with a fallback and not throw.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commerce/shop_record.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;

TEST(ShopRecordTest, ProductReadersAndTheirFallbacks) {
  struct Case {
    const char* product;
    const char* id;
    const char* category;
    bool digital;
    std::optional<std::int64_t> unit;
    std::optional<std::string> priceText;
  };
  // The id key wins over _id unless it is null, and a numeric id becomes text. Only the exact
  // lower-case "digital" counts as digital. The unit price is cut toward zero: 299.9 gives 299 and
  // -3.7 gives -3, where rounding down would give -4. 1e300 does not fit in 64 bits, so it has a
  // price text but no unit price.
  const Case cases[] = {
      {R"({"id":"p1","_id":"x","category":"esg","type":"digital","price":299.9})", "p1", "esg", true, 299, "299.9"},
      {R"({"_id":"m1","price":40})", "m1", "retail", false, 40, "40"},
      {R"({"id":null,"_id":"m2","type":"Digital","price":-3.7})", "m2", "retail", false, -3, "-3.7"},
      {R"({"id":42,"category":7,"price":"12"})", "42", "retail", false, std::nullopt, std::nullopt},
      {R"({"name":"no id","type":"physical","price":1e300})", "", "retail", false, std::nullopt, "1e+300"},
      {R"([])", "", "retail", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    const Json product = Json::parse(c.product);
    EXPECT_EQ(shop_record::productId(product), c.id);
    EXPECT_EQ(shop_record::category(product), c.category);
    EXPECT_EQ(shop_record::isDigital(product), c.digital);
    EXPECT_EQ(shop_record::unitPrice(product), c.unit);
    EXPECT_EQ(shop_record::priceText(product), c.priceText);
  }
}

TEST(ShopRecordTest, OrderReadersGiveEmptyTextsForWhatIsMissing) {
  const Json full = Json::parse(R"({"items":[{"name":"Livro"},{"name":"Outro"}],
      "fulfillmentDetails":{"voucherCode":"ABC","voucherPin":"1234","activationUrl":"https://x.test/a"}})");
  EXPECT_EQ(shop_record::firstItemName(full), "Livro");
  EXPECT_EQ(shop_record::fulfilment(full, "voucherCode"), "ABC");
  EXPECT_EQ(shop_record::fulfilment(full, "voucherPin"), "1234");
  EXPECT_EQ(shop_record::fulfilment(full, "activationUrl"), "https://x.test/a");

  for (const char* text : {R"({})", R"({"items":[],"fulfillmentDetails":null})",
                           R"({"items":[{"price":1}],"fulfillmentDetails":{"voucherCode":5}})", R"("x")"}) {
    SCOPED_TRACE(text);
    const Json order = Json::parse(text);
    // A missing name reads as nullopt but a missing voucher field as an empty string, so callers
    // have to test for them differently.
    EXPECT_EQ(shop_record::firstItemName(order), std::nullopt);
    EXPECT_EQ(shop_record::fulfilment(order, "voucherCode"), "");
  }
}

}  // namespace
}  // namespace quorlen::app
