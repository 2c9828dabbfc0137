/*
 * Keeps the shop orders of all tenants in one vector, in the order they were added, and moves
 * coins through the demo user store. Placing an order charges the buyer first and records the
 * order afterwards; rejecting one changes the record first and gives the coins back afterwards.
 * Either way the user store is called outside this store's mutex, which guards only the entries
 * and the order counter. Reads hand out copies of the records, so callers can keep them without a
 * lock.
 */
#include "tests/backend/shop_order_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

namespace quorlen::test {
namespace {

// Every caller of of() has to use this one key; a second key would create a second store with
// orders of its own.
constexpr const char* kShopOrderStoreKey = "shop-order-store";

// `back` is how long ago: 48 hours gives the time two days earlier, in UTC. gmtime_r fills a local
// struct, so handlers on different threads do not share a buffer.
std::string shopIsoTime(std::chrono::hours back) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - back);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

std::string shopTextOf(const nlohmann::ordered_json& record, const char* name) {
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Codes are made from the order's number: unique per backend, the same in
// every run.
std::string shopVoucherCode(std::uint64_t number) {
  // Exactly 32 characters, to match the % 32 and / 32 below; I, O, 0 and 1 are absent, so no code
  // contains them.
  static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // Number 1 gives 2 * 2654435761 = 5308871522. Its base-32 digits, lowest first, are 2, 27, 28,
  // 29, 6, 30, 4 and 0, which spell "QRL-C567-G8EA".
  std::uint64_t mixed = (number + 1) * 2654435761u;
  std::string code = "QRL-";
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code += '-';
    code += kLetters[mixed % 32];
    mixed /= 32;
  }
  return code;
}

}  // namespace

std::shared_ptr<ShopOrderStore> ShopOrderStore::of(TestBackend& backend) {
  // share() hands back an untyped pointer, so the cast is right only while nothing else is kept
  // under this key. The lambda builds the store for the first caller.
  return std::static_pointer_cast<ShopOrderStore>(
      backend.share(kShopOrderStoreKey, [&backend] { return std::make_shared<ShopOrderStore>(backend); }));
}

ShopOrderStore::ShopOrderStore(TestBackend& backend) : backend_(backend) { seedDemoOrders(); }

// Looked up on each call and possibly null, so every user of it tests the pointer first.
std::shared_ptr<DemoUserStore> ShopOrderStore::users() const { return DemoUserStore::of(backend_); }

std::optional<DemoAccount> ShopOrderStore::caller(const RecordedRequest& request) const {
  auto store = users();
  return store ? store->byToken(request) : std::nullopt;
}

// nullopt stands both for no user store and for a debit the store refused.
std::optional<std::int64_t> ShopOrderStore::debit(const std::string& userId, std::int64_t amount) const {
  auto store = users();
  return store ? store->debit(userId, amount) : std::nullopt;
}

std::optional<std::int64_t> ShopOrderStore::credit(const std::string& userId, std::int64_t amount) const {
  auto store = users();
  return store ? store->credit(userId, amount) : std::nullopt;
}

ShopOrderStore::Outcome ShopOrderStore::place(const DemoAccount& buyer, const Json& product, std::int64_t quantity,
                                              const std::string& activationBase) {
  // Checked before anything else, so a refused quantity costs nothing and uses up no order number.
  if (quantity < 1 || quantity > 1000) return Outcome{std::nullopt, Refusal{400, "Quantidade inválida."}};
  auto price = product.find("price");
  // The fraction is cut per unit, before multiplying: a price of 24.9 times 3 costs 72, not 74. A
  // missing or non-numeric price counts as 0.
  const std::int64_t unit =
      price != product.end() && price->is_number() ? static_cast<std::int64_t>(std::trunc(price->get<double>())) : 0;
  const std::int64_t total = unit * quantity;
  auto store = users();
  // Asked before the debit, so that an unknown account is told 401 and not that its balance is too
  // low.
  if (!store || !store->byId(buyer.id)) return Outcome{std::nullopt, Refusal{401, "Token inválido ou expirado."}};
  // The balance check and the debit are one step of the user store: two
  // orders at once can never both spend the same coins.
  if (!store->debit(buyer.id, total)) return Outcome{std::nullopt, Refusal{400, "Saldo insuficiente."}};

  std::string productId = shopTextOf(product, "id");
  if (productId.empty()) productId = shopTextOf(product, "_id");
  // Only an absent category becomes "retail". One that is not text ends up empty, which is neither
  // "corporate" nor "esg", so the order is simply paid.
  const std::string category = product.contains("category") ? shopTextOf(product, "category") : "retail";
  const bool digital = shopTextOf(product, "type") == "digital";

  // Taken only after the debit, so the user store is never called under this lock. The number and
  // the entry belong to the same locked step, which keeps list() in the order of the numbers.
  std::lock_guard lock(mutex_);
  // The first order is number 1, written as six hex digits: "order-shop-000001", and the 26th is
  // "order-shop-00001a". Seeded orders do not advance the counter.
  const std::uint64_t number = ++counter_;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%06llx", static_cast<unsigned long long>(number));
  const std::string orderId = "order-shop-" + std::string(suffix);
  Json order{
      {"_id", orderId},
      {"items",
       Json::array({Json{
           {"productId", productId}, {"name", shopTextOf(product, "name")}, {"price", unit}, {"quantity", quantity}}})},
      {"paymentMethod", "simulation"},
      {"status", category == "corporate" ? "pending_approval" : "paid"},
      {"totalAmount", total},
      {"createdAt", shopIsoTime(std::chrono::hours(0))},
      {"userId", Json{{"fullName", buyer.fullName}, {"username", buyer.username}, {"email", buyer.email}}},
      {"certificateIssued", category == "esg"},
      {"rejectionReason", nullptr}};
  // The PIN stays between 1000 and 9999, always four digits: order 1 gives 1000 + 7919 = 8919,
  // order 2 gives 1000 + 15838 % 9000 = 7838. A corporate order gets no voucher here, as it still
  // awaits approval.
  if (digital && category != "corporate") {
    order["fulfillmentDetails"] = Json{{"voucherCode", shopVoucherCode(number)},
                                       {"voucherPin", std::to_string(1000 + (number * 7919) % 9000)},
                                       {"activationUrl", activationBase + "/ecommerce/activate/" + orderId}};
  }
  // Stores the amount charged next to the record, so a later refund does not depend on the JSON.
  // The order is copied here and moved only in the return.
  entries_.push_back(Entry{buyer.companyId, buyer.id, total, order});
  return Outcome{std::move(order), {}};
}

// Takes no coins and checks nothing, not even whether the "_id" is already in use; find() and
// moderate() act on the first match.
void ShopOrderStore::seed(const std::string& companyId, const std::string& buyerId, std::int64_t coins, Json record) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{companyId, buyerId, coins, std::move(record)});
}

// Looks across all companies, unlike list() and moderate(). The record is copied while the lock is
// held.
std::optional<nlohmann::ordered_json> ShopOrderStore::find(const std::string& orderId) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.record.value("_id", "") == orderId) return e.record;
  }
  return std::nullopt;
}

std::vector<nlohmann::ordered_json> ShopOrderStore::list(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& e : entries_) {
    if (e.companyId == companyId) out.push_back(e.record);
  }
  return out;
}

// Walks backwards because entries are only ever appended, so the latest addition comes first.
// "createdAt" plays no part in the order.
std::vector<nlohmann::ordered_json> ShopOrderStore::ofBuyer(const std::string& userId) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->buyerId == userId) out.push_back(it->record);
  }
  return out;
}

// Decides under the lock and refunds after it. The company is part of the match, so another
// tenant's order gets 404, just like an unknown id.
ShopOrderStore::Outcome ShopOrderStore::moderate(const std::string& companyId, const std::string& orderId,
                                                 const std::string& status, const Json& rejectionReason) {
  if (status != "approved" && status != "rejected") return Outcome{std::nullopt, Refusal{400, "Status inválido."}};
  std::string buyer;
  std::int64_t refund = 0;
  Json record;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.companyId == companyId && e.record.value("_id", "") == orderId;
    });
    if (it == entries_.end()) return Outcome{std::nullopt, Refusal{404, "Pedido não encontrado."}};
    // The test and the change of status share one lock, so of two simultaneous rejections one gets
    // 409 and the coins return only once.
    if (it->record.value("status", "") != "pending_approval") {
      return Outcome{std::nullopt, Refusal{409, "Pedido já moderado."}};
    }
    it->record["status"] = status;
    // An approval, or a reason that is not text, stores null, so the field is present either way.
    it->record["rejectionReason"] = status == "rejected" && rejectionReason.is_string() ? rejectionReason : Json();
    if (status == "rejected") {
      // Set only for a rejection. On approval they stay empty and 0, which skips the credit below.
      buyer = it->buyerId;
      refund = it->coins;
    }
    // Copied under the lock, so the reply shows this decision whatever happens to the entry later.
    record = it->record;
  }
  // A rejected reward gives its coins back.
  if (!buyer.empty() && refund > 0) credit(buyer, refund);
  return Outcome{std::move(record), {}};
}

// Appends without locking, which is fine only from the constructor, when no other thread has the
// store yet. The amounts are not debited from anyone, but rejecting the pending request would
// still credit its 500 coins.
void ShopOrderStore::seedDemoOrders() {
  const Json bruno{{"fullName", "Bruno Alves"}, {"username", "bruno"}, {"email", "bruno@acme.demo"}};
  entries_.push_back(
      Entry{"company-acme", "b2b-user", 25,
            Json{{"_id", "order-demo-1"},
                 {"items", Json::array({Json{{"name", "Vale-presente Livraria 50"}, {"price", 25}, {"quantity", 1}}})},
                 {"paymentMethod", "simulation"},
                 {"status", "paid"},
                 {"totalAmount", 25},
                 {"createdAt", shopIsoTime(std::chrono::hours(48))},
                 {"userId", bruno},
                 {"fulfillmentDetails",
                  {{"voucherCode", "ACME-LIVRO-7Q2K"},
                   {"voucherPin", "4821"},
                   {"activationUrl", "https://loja.acme.demo/ativar"}}},
                 {"certificateIssued", false},
                 {"rejectionReason", nullptr}}});
  // Eva is a console-only employee: her request waits for approval without
  // showing among Bruno's vouchers.
  entries_.push_back(
      Entry{"company-acme", "b2b-eva", 500,
            Json{{"_id", "order-acme-000001"},
                 {"items", Json::array({Json{{"productId", "prod-acme-folga"}, {"name", "Day off"}, {"quantity", 1}}})},
                 {"paymentMethod", "simulation"},
                 {"status", "pending_approval"},
                 {"totalAmount", 500.0},
                 {"createdAt", "2026-12-09T10:00:00Z"},
                 {"userId", Json{{"fullName", "Eva Martins"}, {"username", "eva"}, {"email", "eva@acme.demo"}}},
                 {"rejectionReason", nullptr}}});
  // Belongs to a second tenant, so list() and moderate() for the first company must not reach it.
  entries_.push_back(Entry{
      "company-chef", "niche-user", 250,
      Json{{"_id", "order-chef-00a1b2"},
           {"items", Json::array({Json{{"productId", "prod-chef-faca"}, {"name", "Faca do chef"}, {"quantity", 1}}})},
           {"paymentMethod", "simulation"},
           {"status", "paid"},
           {"totalAmount", 250.0},
           {"createdAt", "2026-12-04T18:20:00Z"},
           {"userId", Json{{"fullName", "Nina Prado"}, {"username", "nina"}, {"email", "nina@chefclub.demo"}}}}});
}

}  // namespace quorlen::test
