#pragma once

#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/storage/secure_store_error.h"

namespace quorlen::storage {

// Secrets the app keeps between runs (the bearer token, the offline key).
// Every operation may throw SecureStoreError; read gives nullopt for a key
// that was never written or was removed.
class SecureStore {
 public:
  virtual ~SecureStore() = default;

  virtual async::Task<std::optional<std::string>> read(std::string key) = 0;
  virtual async::Task<void> write(std::string key, std::string value) = 0;
  // Removing a missing key is not an error.
  virtual async::Task<void> remove(std::string key) = 0;
};

}  // namespace quorlen::storage
