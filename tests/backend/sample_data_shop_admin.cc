/*
 * Serves the manager's side of the shop: adding products, listing and moderating orders, and sales
 * totals. It works on the same product and order stores as the learners' shop, so a change on one
 * side is seen by the other. Every handler first asks judgeManager for the company to act on and
 * returns its refusal unchanged if there is one. Construction seeds a few demo orders, so each
 * order view has something to show.
 */
#include "tests/backend/sample_data_shop_admin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/app_settings.h"
#include "tests/backend/sample_data_shop.h"
#include "tests/backend/shop_order_store.h"
#include "tests/backend/shop_product_store.h"

namespace quorlen::test {
namespace shop_admin_demo {
namespace {

using Json = nlohmann::ordered_json;

Reply shopAdminError(int status, const std::string& text) { return Reply::json(status, Json{{"error", text}}); }

class ShopAdminDemo {
 public:
  explicit ShopAdminDemo(TestBackend& backend)
      : backend_(backend), orders_(ShopOrderStore::of(backend)), products_(ShopProductStore::of(backend)) {
    // The store outlives a backend's reset: its demo orders go in once.
    if (orders_->find("order-acme-000002")) return;
    const Json bruno{{"fullName", "Bruno Alves"}, {"username", "bruno"}, {"email", "bruno@acme.demo"}};
    // This order waits for approval, so it appears among the pending approvals and not in the
    // order list. The guard above looks for this id alone, and it stands for all three seeded
    // orders. The amount passed before the record repeats its "totalAmount", as in the two calls
    // below.
    orders_->seed(
        "company-acme", "b2b-user", 20,
        Json{{"_id", "order-acme-000002"},
             {"items",
              Json::array({Json{
                  {"productId", "acme-p3"}, {"name", "Day Off no Aniversário"}, {"price", 20}, {"quantity", 1}}})},
             {"paymentMethod", "simulation"},
             {"status", "pending_approval"},
             {"totalAmount", 20},
             {"createdAt", "2026-12-10T13:30:00Z"},
             {"userId", bruno},
             {"certificateIssued", false},
             {"rejectionReason", nullptr}});
    const Json nina{{"fullName", "Nina Prado"}, {"username", "nina"}, {"email", "nina@chefclub.demo"}};
    // The only seeded order with status "paid", and so the only one of the three that adds to the
    // sales figures: 150 and one order.
    orders_->seed(
        "company-chef", "niche-user", 150,
        Json{{"_id", "order-chef-00c3d4"},
             {"items",
              Json::array({Json{
                  {"productId", "chef-p2"}, {"name", "Aula Online de Risoto"}, {"price", 150}, {"quantity", 1}}})},
             {"paymentMethod", "simulation"},
             {"status", "paid"},
             {"totalAmount", 150},
             {"createdAt", "2026-12-08T21:45:00Z"},
             {"userId", nina}});
    // Plain "pending" is a different status from "pending_approval": this order is in the order
    // list, but neither among the approvals nor in the revenue.
    orders_->seed(
        "company-chef", "niche-user", 450,
        Json{{"_id", "order-chef-00e5f6"},
             {"items", Json::array({Json{
                           {"productId", "chef-p1"}, {"name", "Faca do Chef 8\""}, {"price", 450}, {"quantity", 1}}})},
             {"paymentMethod", "simulation"},
             {"status", "pending"},
             {"totalAmount", 450},
             // Written without a zone, as some of the backend's writers do: UTC.
             {"createdAt", "2026-12-11T09:10:00"},
             {"userId", nina}});
  }

  // The handlers share ownership of the demo through self, which keeps it alive once the
  // installing function returns. They take no lock here, as the demo's own members do not change
  // after construction.
  void install(const std::shared_ptr<ShopAdminDemo>& self) {
    auto route = [&](const char* method, const char* path, Reply (ShopAdminDemo::*handler)(const RecordedRequest&)) {
      backend_.onHandler(method, path, [self, handler](const RecordedRequest& r) { return ((*self).*handler)(r); });
    };
    route("POST", "/ecommerce/products", &ShopAdminDemo::addProduct);
    route("GET", "/ecommerce/admin/orders", &ShopAdminDemo::adminOrders);
    route("GET", "/ecommerce/admin/stats", &ShopAdminDemo::adminStats);
    route("GET", "/ecommerce/admin/pending-approvals", &ShopAdminDemo::pendingApprovals);
    route("POST", "/ecommerce/admin/orders/:id/moderate", &ShopAdminDemo::moderate);
  }

 private:
  // The company of the tenant this backend last discovered, or none.
  std::optional<std::string> lastDiscovered() const {
    // The local copy gives both iterators the same vector to walk.
    std::vector<RecordedRequest> seen = backend_.requests();
    // Goes from the newest request to the oldest. A discovery without a key or with an unknown one
    // is passed over, so an earlier discovery with a known key still counts.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->method != "GET" || it->path != "/auth/discover") continue;
      if (auto key = it->header("x-api-key")) {
        if (auto company = ShopProductStore::companyOfTenantKey(*key)) return company;
      }
    }
    return std::nullopt;
  }

  // The company the manager's call acts on, or the reply that refuses it.
  std::variant<std::string, Reply> judgeManager(const RecordedRequest& request) const {
    std::optional<DemoAccount> caller = orders_->caller(request);
    if (!caller) return shopAdminError(401, "Não autenticado.");
    if (caller->role != "manager" && caller->role != "admin") return shopAdminError(403, "Acesso restrito a gestores.");
    std::optional<std::string> keyed;
    // An unknown key is refused with 404 for managers and operators alike, before the company
    // rules below are applied. An empty key counts as absent.
    if (auto key = request.header("x-api-key"); key && !key->empty()) {
      keyed = ShopProductStore::companyOfTenantKey(*key);
      if (!keyed) return shopAdminError(404, "Tenant not found");
    }
    // A platform operator has no company of its own.
    const bool operatorCall = caller->role == "admin" && (caller->companyId.empty() || caller->companyId == "default");
    // An operator acts on the key's company, else on the last discovered one, else on their own
    // value, which may be empty or "default".
    if (operatorCall) return keyed ? *keyed : lastDiscovered().value_or(caller->companyId);
    // A manager's key may only confirm their own company: an Acme manager sending Chef Club's key
    // gets 403.
    if (keyed && *keyed != caller->companyId) return shopAdminError(403, "Acesso negado a outra empresa.");
    return caller->companyId;
  }

  // Returns empty text for a missing key as well as for null or another type, so callers need no
  // type checks of their own.
  static std::string shopAdminText(const Json& record, const char* key) {
    auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
  }

  Reply addProduct(const RecordedRequest& r) {
    auto judged = judgeManager(r);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    // Refers into judged, which must therefore stay unchanged until the product has been added.
    const std::string& company = std::get<std::string>(judged);
    Json body;
    try {
      body = Json::parse(r.body);
    } catch (const std::exception&) {
      return shopAdminError(400, "Corpo inválido.");
    }
    // Only the name is checked here: {"name": 5} reads as empty and gets 400. The other fields go
    // to the product store as sent.
    if (!body.is_object() || shopAdminText(body, "name").empty()) {
      return shopAdminError(400, "Nome do produto é obrigatório.");
    }
    return Reply::json(201, products_->add(company, body));
  }

  Reply adminOrders(const RecordedRequest& r) {
    auto judged = judgeManager(r);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    Json list = Json::array();
    for (const Json& o : orders_->list(std::get<std::string>(judged))) {
      // The exact opposite of the test in pendingApprovals, so each order of the company is in one
      // of the two lists and never in both.
      if (shopAdminText(o, "status") != "pending_approval") list.push_back(o);
    }
    return Reply::json(200, list);
  }

  Reply adminStats(const RecordedRequest& r) {
    auto judged = judgeManager(r);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    double revenue = 0;
    std::int64_t count = 0;
    for (const Json& o : orders_->list(std::get<std::string>(judged))) {
      if (shopAdminText(o, "status") != "paid") continue;
      auto total = o.find("totalAmount");
      // A paid order without a numeric total adds nothing to the revenue but is still counted
      // below.
      if (total != o.end() && total->is_number()) revenue += total->get<double>();
      ++count;
    }
    return Reply::json(200, Json{{"totalRevenue", revenue}, {"orderCount", count}});
  }

  Reply pendingApprovals(const RecordedRequest& r) {
    auto judged = judgeManager(r);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    Json list = Json::array();
    for (const Json& o : orders_->list(std::get<std::string>(judged))) {
      if (shopAdminText(o, "status") == "pending_approval") list.push_back(o);
    }
    return Reply::json(200, list);
  }

  Reply moderate(const RecordedRequest& r) {
    auto judged = judgeManager(r);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    Json body;
    try {
      body = Json::parse(r.body);
    } catch (const std::exception&) {
      return shopAdminError(400, "Status inválido.");
    }
    if (!body.is_object()) return shopAdminError(400, "Status inválido.");
    // A missing reason becomes null; one that is present is passed on whatever its type.
    const Json reason = body.contains("rejectionReason") ? body["rejectionReason"] : Json();
    // Only the JSON form is checked in this handler. A missing or non-string status reaches the
    // store as empty text, and the store answers with the order or with the refusal's status and
    // message.
    ShopOrderStore::Outcome outcome =
        orders_->moderate(std::get<std::string>(judged), r.params.at("id"), shopAdminText(body, "status"), reason);
    if (!outcome.order) return shopAdminError(outcome.refusal.status, outcome.refusal.error);
    return Reply::json(200, Json{{"order", *outcome.order}});
  }

  // Must outlive the demo: the request log is read from it whenever an operator calls without a
  // key.
  TestBackend& backend_;
  std::shared_ptr<ShopOrderStore> orders_;
  std::shared_ptr<ShopProductStore> products_;
};

}  // namespace
}  // namespace shop_admin_demo

void installShopAdminSampleData(TestBackend& backend) {
  // The console lists and adds to the catalogue the learners' shop serves.
  installShopSampleData(backend);
  // Constructing the demo seeds the orders before its routes are registered.
  auto demo = std::make_shared<shop_admin_demo::ShopAdminDemo>(backend);
  demo->install(demo);
}

}  // namespace quorlen::test
