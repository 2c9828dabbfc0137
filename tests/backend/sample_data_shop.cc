#include "tests/backend/sample_data_shop.h"

#include <map>
#include <memory>
#include <string>

namespace quorlen::test {
namespace shop_demo {
namespace {

using Json = nlohmann::ordered_json;

Json product(const char* id, const char* name, double price, const char* category, const char* type, const char* seed) {
  Json p{{"_id", id}, {"name", name}, {"description", std::string("Demo: ") + name}, {"price", price}};
  p["imageUrl"] = seed ? Json(std::string("https://picsum.photos/seed/") + seed + "/400") : Json(nullptr);
  p["tags"] = Json::array({category});
  p["currency"] = "BRL";
  p["category"] = category;
  if (type) p["type"] = type;
  return p;
}

std::map<std::string, Json> catalogues() {
  std::map<std::string, Json> byKey;
  Json acme = Json::array({
      product("acme-p1", "Vale-presente Livraria 50", 500, "retail", "digital", "books"),
      product("acme-p2", "Fone de Ouvido Bluetooth", 1200, "retail", "physical", "headphones"),
      product("acme-p3", "Day Off no Aniversário", 800, "corporate", "digital", nullptr),
      product("acme-p4", "Doação: Plantio de 10 Árvores", 299.9, "esg", "digital", "forest"),
      product("acme-p5", "Curso de Idiomas (1 ano)", 25000, "retail", "digital", "language"),
  });
  acme[3]["esgEntity"] = Json{{"name", "Instituto Mata Viva"}};
  byKey["DEMO_B2B_ACME_KEY"] = std::move(acme);
  byKey["DEMO_NICHE_CHEF_KEY"] = Json::array({
      product("chef-p1", "Faca do Chef 8\"", 450, "retail", "physical", "knife"),
      product("chef-p2", "Aula Online de Risoto", 150, "retail", "digital", "risotto"),
  });
  byKey[""] = Json::array({product("feed-p1", "Camiseta Quorlen", 300, "retail", "physical", "tshirt")});
  return byKey;
}

}  // namespace
}  // namespace shop_demo

void installShopSampleData(TestBackend& backend) {
  auto products = std::make_shared<const std::map<std::string, nlohmann::ordered_json>>(shop_demo::catalogues());
  backend.onHandler("GET", "/ecommerce/products", [products](const RecordedRequest& request) {
    std::string key = request.header("x-api-key").value_or("");
    auto it = products->find(key);
    if (it == products->end()) it = products->find("");
    return Reply::json(200, it->second);
  });
}

}  // namespace quorlen::test
