#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The reward shop's products of every tenant: what learners list and buy and
// what the console lists and adds to are one list per company ("company-acme",
// "company-chef", "company-forja", "default" for the open feed). Safe to call
// from any handler.
class ShopProductStore {
 public:
  using Json = nlohmann::ordered_json;

  // The one store of `backend`, made (with the demo's catalogues) on first use.
  static std::shared_ptr<ShopProductStore> of(TestBackend& backend);
  ShopProductStore();

  // The company of a tenant key ("default" for the open feed's key), or none
  // for a key no tenant has.
  static std::optional<std::string> companyOfTenantKey(const std::string& key);

  std::vector<Json> list(const std::string& companyId) const;
  // The product whose "_id" (or "id") is `productId`.
  std::optional<Json> find(const std::string& companyId, const std::string& productId) const;
  // Stores `body` as a new product of the company with a fresh "_id" and
  // returns the record; "category" defaults to "retail".
  Json add(const std::string& companyId, const Json& body);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Json>> products_;
  std::uint64_t counter_ = 0;
};

}  // namespace quorlen::test
