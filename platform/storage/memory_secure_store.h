#pragma once

#include <deque>
#include <map>

#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"

namespace quorlen::storage {

// In-memory SecureStore for tests of the layers above, with the failures and
// pauses of a real keyring on demand. Must outlive the calls made on it.
class MemorySecureStore : public SecureStore {
 public:
  explicit MemorySecureStore(async::Clock& clock = async::Clock::system());

  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> write(std::string key, std::string value) override;
  async::Task<void> remove(std::string key) override;

  // The next call (one per failNext) throws SecureStoreError(message) and
  // changes nothing.
  void failNext(std::string message);
  // While set, every call throws "Secure storage unavailable: …".
  void setUnavailable(bool unavailable);
  // Every call first waits this long on the clock (0: completes at once).
  void setDelay(async::Milliseconds delay);

  // Direct access for assertions and set-up, bypassing failures and delay.
  const std::map<std::string, std::string>& contents() const { return values_; }
  void preset(std::string key, std::string value);
  int callCount() const { return calls_; }

 private:
  async::Task<void> begin();

  async::Clock& clock_;
  std::map<std::string, std::string> values_;
  std::deque<std::string> failures_;
  bool unavailable_ = false;
  async::Milliseconds delay_{0};
  int calls_ = 0;
};

}  // namespace quorlen::storage
