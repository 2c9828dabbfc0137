#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tests/backend/recorded_request.h"
#include "tests/backend/test_backend.h"

namespace quorlen::test {

// A demo account as other route sets see it.
struct DemoAccount {
  std::string id;
  std::string username;
  std::string fullName;
  std::string email;
  std::string role;
  std::string companyId;
  std::string tenantKey;
};

// The demo accounts of installSampleData and their coin balances: the one
// balance that /auth/me shows and that orders, gifts and top-ups change.
// Safe to call from any handler; every change is one step under one lock.
class DemoUserStore {
 public:
  virtual ~DemoUserStore() = default;

  // The store installSampleData put on `backend`, or null.
  static std::shared_ptr<DemoUserStore> of(const TestBackend& backend) {
    return std::static_pointer_cast<DemoUserStore>(backend.sharedIfAny(kSharedKey));
  }
  static constexpr const char* kSharedKey = "demo-user-store";

  // The account the request's bearer token names.
  virtual std::optional<DemoAccount> byToken(const RecordedRequest& request) = 0;
  virtual std::optional<DemoAccount> byId(const std::string& userId) = 0;
  // Takes `amount` coins when the balance covers them, in one step: the new
  // balance, or none (too few coins, or no such account).
  virtual std::optional<std::int64_t> debit(const std::string& userId, std::int64_t amount) = 0;
  // Gives `amount` coins back: the new balance, or none for no such account.
  virtual std::optional<std::int64_t> credit(const std::string& userId, std::int64_t amount) = 0;
  virtual std::optional<std::int64_t> coins(const std::string& userId) = 0;
};

}  // namespace quorlen::test
