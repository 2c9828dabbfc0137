#include "tests/backend/sample_data_shop.h"

#include <map>
#include <memory>
#include <string>

#include "tests/backend/shop_order_store.h"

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

// Bruno (30 coins) can afford the book voucher and the day off; the rest is
// above his balance.
std::map<std::string, Json> catalogues() {
  std::map<std::string, Json> byKey;
  Json acme = Json::array({
      product("acme-p1", "Vale-presente Livraria 50", 25, "retail", "digital", "books"),
      product("acme-p2", "Fone de Ouvido Bluetooth", 1200, "retail", "physical", "headphones"),
      product("acme-p3", "Day Off no Aniversário", 20, "corporate", "digital", nullptr),
      product("acme-p4", "Doação: Plantio de 10 Árvores", 299.9, "esg", "digital", "forest"),
      product("acme-p5", "Curso de Idiomas (1 ano)", 25000, "retail", "digital", "language"),
  });
  acme[3]["esgEntity"] = Json{{"name", "Instituto Mata Viva"}};
  byKey["DEMO_B2B_ACME_KEY"] = std::move(acme);
  // chef-p3 is the product of the risotto video.
  byKey["DEMO_NICHE_CHEF_KEY"] = Json::array({
      product("chef-p1", "Faca do Chef 8\"", 450, "retail", "physical", "knife"),
      product("chef-p2", "Aula Online de Risoto", 15, "retail", "digital", "risotto"),
      product("chef-p3", "Panela de Risoto Antiaderente", 60, "retail", "physical", "pan"),
  });
  byKey[""] = Json::array({product("feed-p1", "Camiseta Quorlen", 300, "retail", "physical", "tshirt")});
  return byKey;
}

using Catalogues = std::map<std::string, Json>;

const Json& catalogueOf(const Catalogues& all, const std::string& key) {
  auto it = all.find(key);
  if (it == all.end()) it = all.find("");
  return it->second;
}

Reply shopRefusal(int status, const std::string& text) { return Reply::json(status, Json{{"error", text}}); }

// POST /ecommerce/orders: one item of the buyer's own tenant, paid with coins.
Reply placeOrder(const RecordedRequest& request, const Catalogues& all, ShopOrderStore& orders,
                 const std::string& host) {
  auto buyer = orders.caller(request);
  if (!buyer) return shopRefusal(401, "Token inválido ou expirado.");
  Json body;
  try {
    body = request.json();
  } catch (const nlohmann::json::exception&) {
    return shopRefusal(400, "Pedido inválido.");
  }
  if (!body.is_object() || body.value("paymentMethod", Json()) != "simulation") {
    return shopRefusal(400, "Forma de pagamento inválida.");
  }
  const Json items = body.value("items", Json());
  if (!items.is_array() || items.size() != 1 || !items[0].is_object() || !items[0].contains("productId") ||
      !items[0]["productId"].is_string() || !items[0].contains("quantity") ||
      !items[0]["quantity"].is_number_integer()) {
    return shopRefusal(400, "Pedido inválido.");
  }
  const std::string productId = items[0]["productId"].get<std::string>();
  for (const Json& p : catalogueOf(all, buyer->tenantKey)) {
    if (p.value("_id", "") != productId && p.value("id", "") != productId) continue;
    auto outcome = orders.place(*buyer, p, items[0]["quantity"].get<std::int64_t>(), host);
    if (!outcome.order) return shopRefusal(outcome.refusal.status, outcome.refusal.error);
    return Reply::json(201, Json{{"message", "Pedido realizado."}, {"order", *outcome.order}});
  }
  return shopRefusal(404, "Produto não encontrado.");
}

// The page a digital voucher's activation link opens.
Reply activationPage(const RecordedRequest& request, ShopOrderStore& orders) {
  auto order = orders.find(request.params.at("id"));
  if (!order) return Reply::text(404, "Voucher não encontrado.");
  return Reply::bytes(200,
                      "<!doctype html><html lang=\"pt\"><meta charset=\"utf-8\"><title>Voucher ativado</title>"
                      "<body><h1>Voucher ativado</h1><p>Pedido de demonstração: nenhum pagamento foi feito.</p>"
                      "</body></html>",
                      "text/html; charset=utf-8");
}

}  // namespace
}  // namespace shop_demo

void installShopSampleData(TestBackend& backend) {
  auto products = std::make_shared<const shop_demo::Catalogues>(shop_demo::catalogues());
  auto orders = ShopOrderStore::of(backend);
  backend.onHandler("GET", "/ecommerce/products", [products](const RecordedRequest& request) {
    return Reply::json(200, shop_demo::catalogueOf(*products, request.header("x-api-key").value_or("")));
  });
  const std::string host = backend.baseUrl();
  backend.onHandler("POST", "/ecommerce/orders", [products, orders, host](const RecordedRequest& request) {
    return shop_demo::placeOrder(request, *products, *orders, host);
  });
  backend.onHandler("GET", "/ecommerce/activate/:id",
                    [orders](const RecordedRequest& request) { return shop_demo::activationPage(request, *orders); });
}

}  // namespace quorlen::test
