#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/backend/demo_user_store.h"
#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The reward shop's orders of every tenant, shared by the learner's routes
// (new order, vouchers) and the console's (order list, statistics,
// approvals, moderation). Coins move through the demo's user store, so
// /auth/me shows what an order took or a rejection gave back. Safe to call
// from any handler.
//
// Order records are as the shop sends them: "_id", "items" (productId, name,
// price, quantity), "paymentMethod", "status" ("paid", or "pending_approval"
// for a corporate reward until "approved" / "rejected"), "totalAmount",
// "createdAt", "userId" {fullName, username, email}, "fulfillmentDetails"
// (digital: voucherCode, voucherPin, activationUrl), "certificateIssued",
// "rejectionReason".
class ShopOrderStore {
 public:
  using Json = nlohmann::ordered_json;

  // A refusal: the status and the "error" text to answer with.
  struct Refusal {
    int status = 400;
    std::string error;
  };
  struct Outcome {
    std::optional<Json> order;  // set on success
    Refusal refusal;            // set otherwise
  };

  // The one store of `backend`, made (with the demo's seeded orders) on first use.
  static std::shared_ptr<ShopOrderStore> of(TestBackend& backend);
  explicit ShopOrderStore(TestBackend& backend);

  // The demo account of the request's bearer token (none signed out, or
  // without installSampleData).
  std::optional<DemoAccount> caller(const RecordedRequest& request) const;

  // Places `quantity` of `product` (a product record of the buyer's tenant)
  // for `buyer`: prices it (integer part of "price"), takes the coins in one
  // step with the balance check and records the order. A digital reward
  // gets a code, a PIN and an activation page on `activationBase`; a
  // corporate one awaits approval; an esg one has its certificate issued.
  // Refused: 400 "Quantidade inválida.", 400 "Saldo insuficiente.", 401 for
  // an account the user store does not know.
  Outcome place(const DemoAccount& buyer, const Json& product, std::int64_t quantity,
                const std::string& activationBase);

  // Adds an order as it stands (demo data); `coins` is what a rejection
  // would give back.
  void seed(const std::string& companyId, const std::string& buyerId, std::int64_t coins, Json record);

  std::optional<Json> find(const std::string& orderId) const;
  // The company's orders, oldest first.
  std::vector<Json> list(const std::string& companyId) const;
  // The buyer's orders, newest first (the vouchers list).
  std::vector<Json> ofBuyer(const std::string& userId) const;
  // An order of the company that awaits approval becomes "approved" or
  // "rejected" (its coins go back to the buyer) with `rejectionReason`.
  // Refused: 400 "Status inválido.", 404 "Pedido não encontrado.", 409
  // "Pedido já moderado.".
  Outcome moderate(const std::string& companyId, const std::string& orderId, const std::string& status,
                   const Json& rejectionReason);

  // Coins of a demo account, through the user store.
  std::optional<std::int64_t> debit(const std::string& userId, std::int64_t amount) const;
  std::optional<std::int64_t> credit(const std::string& userId, std::int64_t amount) const;

 private:
  struct Entry {
    std::string companyId;
    std::string buyerId;
    std::int64_t coins = 0;
    Json record;
  };

  std::shared_ptr<DemoUserStore> users() const;
  void seedDemoOrders();

  TestBackend& backend_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t counter_ = 0;
};

}  // namespace quorlen::test
