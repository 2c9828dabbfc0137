#include "tests/backend/shop_product_store.h"

#include <map>

#include "app/core/app_settings.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kShopProductStoreKey = "shop-products";

Json shopProduct(const char* id, const char* name, double price, const char* category, const char* type,
                 const char* seed, std::vector<std::string> tags) {
  Json p{{"_id", id}, {"name", name}, {"description", std::string("Demo: ") + name}, {"price", price}};
  p["imageUrl"] = seed ? Json(std::string("https://picsum.photos/seed/") + seed + "/400") : Json(nullptr);
  p["tags"] = std::move(tags);
  p["currency"] = "BRL";
  p["category"] = category;
  if (type) p["type"] = type;
  return p;
}

}  // namespace

std::shared_ptr<ShopProductStore> ShopProductStore::of(TestBackend& backend) {
  return std::static_pointer_cast<ShopProductStore>(
      backend.share(kShopProductStoreKey, [] { return std::make_shared<ShopProductStore>(); }));
}

// Bruno (30 coins) can afford the book voucher and the day off; the rest is
// above his balance. chef-p3 is the product of the risotto video.
ShopProductStore::ShopProductStore() {
  products_["company-acme"] = {
      shopProduct("acme-p1", "Vale-presente Livraria 50", 25, "retail", "digital", "books", {"retail"}),
      shopProduct("acme-p2", "Fone de Ouvido Bluetooth", 1200, "retail", "physical", "headphones", {"retail"}),
      shopProduct("acme-p3", "Day Off no Aniversário", 20, "corporate", "digital", nullptr, {"corporate"}),
      shopProduct("acme-p4", "Doação: Plantio de 10 Árvores", 299.9, "esg", "digital", "forest", {"esg"}),
      shopProduct("acme-p5", "Curso de Idiomas (1 ano)", 25000, "retail", "digital", "language", {"retail"}),
  };
  products_["company-acme"][3]["esgEntity"] = Json{{"name", "Instituto Mata Viva"}};
  products_["company-chef"] = {
      shopProduct("chef-p1", "Faca do Chef 8\"", 450, "retail", "physical", "knife", {"cozinha", "utensílio"}),
      shopProduct("chef-p2", "Aula Online de Risoto", 15, "retail", "digital", "risotto", {"curso", "cozinha"}),
      shopProduct("chef-p3", "Panela de Risoto Antiaderente", 60, "retail", "physical", "pan",
                  {"cozinha", "utensílio", "panela"}),
  };
  products_["default"] = {shopProduct("feed-p1", "Camiseta Quorlen", 300, "retail", "physical", "tshirt", {"retail"})};
}

std::optional<std::string> ShopProductStore::companyOfTenantKey(const std::string& key) {
  static const std::map<std::string, std::string> companies = {
      {"DEMO_B2B_ACME_KEY", "company-acme"},
      {"DEMO_NICHE_CHEF_KEY", "company-chef"},
      {"DEMO_B2B_FORJA_KEY", "company-forja"},
  };
  auto found = companies.find(key);
  if (found != companies.end()) return found->second;
  if (key == app::AppSettings{}.publicTenantKey) return std::string("default");
  return std::nullopt;
}

std::vector<nlohmann::ordered_json> ShopProductStore::list(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  auto found = products_.find(companyId);
  return found == products_.end() ? std::vector<Json>{} : found->second;
}

std::optional<nlohmann::ordered_json> ShopProductStore::find(const std::string& companyId,
                                                             const std::string& productId) const {
  std::lock_guard lock(mutex_);
  auto found = products_.find(companyId);
  if (found == products_.end()) return std::nullopt;
  for (const Json& p : found->second) {
    const Json id = p.contains("id") ? p["id"] : p.value("_id", Json());
    if (id.is_string() && id.get<std::string>() == productId) return p;
  }
  return std::nullopt;
}

nlohmann::ordered_json ShopProductStore::add(const std::string& companyId, const Json& body) {
  std::lock_guard lock(mutex_);
  Json product{{"_id", "prod-" + companyId + "-" + std::to_string(++counter_)}};
  for (auto& [key, value] : body.items()) {
    if (key != "_id" && key != "id") product[key] = value;
  }
  if (!product.contains("category")) product["category"] = "retail";
  products_[companyId].push_back(product);
  return product;
}

}  // namespace quorlen::test
