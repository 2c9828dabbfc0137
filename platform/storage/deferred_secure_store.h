#pragma once

#include <functional>
#include <memory>

#include "platform/storage/secure_store.h"

namespace quorlen::storage {

// The secure store made on first use, so libsecret and libgcrypt are loaded
// with the first secret read or written, not at start-up. Calls are made on
// the main thread (loading the library is not safe elsewhere).
class DeferredSecureStore final : public SecureStore {
 public:
  // Makes the real store; throws SecureStoreError when it cannot.
  using Factory = std::function<std::unique_ptr<SecureStore>()>;

  // Without a factory: the keyring store of the keyring library.
  explicit DeferredSecureStore(Factory create = {});
  ~DeferredSecureStore() override;

  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> write(std::string key, std::string value) override;
  async::Task<void> remove(std::string key) override;

 private:
  SecureStore& real();

  Factory create_;
  std::unique_ptr<SecureStore> real_;
};

}  // namespace quorlen::storage
