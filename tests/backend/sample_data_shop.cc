/*
 * Serves the reward shop: the product list, the placing of an order and the activation page. The
 * handlers check the request and choose the company, then leave the data to the backend's product
 * and order stores, which they share. An order passes from the caller's token through the body
 * checks to a product lookup, and only then to the order store, which returns either the order or
 * a refusal.
 */
#include "tests/backend/sample_data_shop.h"

#include <memory>
#include <optional>
#include <string>

#include "tests/backend/shop_order_store.h"
#include "tests/backend/shop_product_store.h"

namespace quorlen::test {
namespace shop_demo {
namespace {

using Json = nlohmann::ordered_json;

// The catalogue a request lists: its x-api-key's tenant (an unknown key: the
// open feed's), else the signed-in caller's, else the open feed's.
std::string catalogueCompanyOf(const RecordedRequest& request, const ShopOrderStore& orders) {
  // A non-empty key decides alone: an unknown one gives "default" even when the caller is signed
  // in to a company. An empty key counts as absent.
  if (auto key = request.header("x-api-key"); key && !key->empty()) {
    return ShopProductStore::companyOfTenantKey(*key).value_or("default");
  }
  if (auto caller = orders.caller(request)) return caller->companyId.empty() ? "default" : caller->companyId;
  return "default";
}

Reply shopRefusal(int status, const std::string& text) { return Reply::json(status, Json{{"error", text}}); }

// POST /ecommerce/orders: one item of the buyer's own tenant, paid with coins.
Reply placeOrder(const RecordedRequest& request, const ShopProductStore& products, ShopOrderStore& orders,
                 const std::string& host) {
  auto buyer = orders.caller(request);
  if (!buyer) return shopRefusal(401, "Token inválido ou expirado.");
  Json body;
  try {
    body = request.json();
  } catch (const nlohmann::json::exception&) {
    return shopRefusal(400, "Pedido inválido.");
  }
  // The object test guards value(), which throws on other types. A missing method reads as null
  // and so fails the comparison.
  if (!body.is_object() || body.value("paymentMethod", Json()) != "simulation") {
    return shopRefusal(400, "Forma de pagamento inválida.");
  }
  const Json items = body.value("items", Json());
  // The order of these tests matters, as each makes the next access valid. Only the quantity's
  // type is checked here: 2 passes, "2" and 2.0 do not.
  if (!items.is_array() || items.size() != 1 || !items[0].is_object() || !items[0].contains("productId") ||
      !items[0]["productId"].is_string() || !items[0].contains("quantity") ||
      !items[0]["quantity"].is_number_integer()) {
    return shopRefusal(400, "Pedido inválido.");
  }
  const std::string productId = items[0]["productId"].get<std::string>();
  // The x-api-key plays no part here, so a product listed under another tenant's key gives 404
  // unless the buyer's own tenant has it too. The stored product goes to the order store, and a
  // price in the request is never read.
  std::optional<Json> product = products.find(buyer->companyId.empty() ? "default" : buyer->companyId, productId);
  if (!product) return shopRefusal(404, "Produto não encontrado.");
  auto outcome = orders.place(*buyer, *product, items[0]["quantity"].get<std::int64_t>(), host);
  if (!outcome.order) return shopRefusal(outcome.refusal.status, outcome.refusal.error);
  return Reply::json(201, Json{{"message", "Pedido realizado."}, {"order", *outcome.order}});
}

// The page a digital voucher's activation link opens.
Reply activationPage(const RecordedRequest& request, ShopOrderStore& orders) {
  // The lookup only decides between the page and a 404; the page is the same for every order and
  // needs no token.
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
  auto products = ShopProductStore::of(backend);
  auto orders = ShopOrderStore::of(backend);
  backend.onHandler("GET", "/ecommerce/products", [products, orders](const RecordedRequest& request) {
    auto list = nlohmann::ordered_json::array();
    // Products are moved out of the returned list, so list() has to hand over copies and not the
    // store's own records.
    for (auto& p : products->list(shop_demo::catalogueCompanyOf(request, *orders))) list.push_back(std::move(p));
    return Reply::json(200, list);
  });
  // Read once at installation, so each order is placed with the address the backend had then.
  const std::string host = backend.baseUrl();
  backend.onHandler("POST", "/ecommerce/orders", [products, orders, host](const RecordedRequest& request) {
    return shop_demo::placeOrder(request, *products, *orders, host);
  });
  backend.onHandler("GET", "/ecommerce/activate/:id",
                    [orders](const RecordedRequest& request) { return shop_demo::activationPage(request, *orders); });
}

}  // namespace quorlen::test
