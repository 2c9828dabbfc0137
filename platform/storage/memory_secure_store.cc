/*
 * Each operation awaits begin() before it touches the map. begin() counts the call, picks its
 * outcome and waits out the delay, so a failed call changes nothing and a delayed one sees the map
 * as it is after the wait.
 */
#include "platform/storage/memory_secure_store.h"

namespace quorlen::storage {

MemorySecureStore::MemorySecureStore(async::Clock& clock) : clock_(clock) {}

void MemorySecureStore::failNext(std::string message) { failures_.push_back(std::move(message)); }
void MemorySecureStore::setUnavailable(bool unavailable) { unavailable_ = unavailable; }
void MemorySecureStore::setDelay(async::Milliseconds delay) { delay_ = delay; }
void MemorySecureStore::preset(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }

// The failure is chosen when the call starts, like a real call that is
// already on its way when the test changes the settings.
async::Task<void> MemorySecureStore::begin() {
  // Failed calls are counted too.
  ++calls_;
  std::optional<std::string> failure;
  if (!failures_.empty()) {
    failure = std::move(failures_.front());
    // Queued failures come before `unavailable_` and are used up one per call, in order.
    failures_.pop_front();
  } else if (unavailable_) {
    failure = "Secure storage unavailable: the Secret Service is not running";
  }
  // With a zero delay the clock is not involved.
  if (delay_.count() > 0) co_await async::sleep(delay_, clock_);
  if (failure) throw SecureStoreError(*failure);
}

async::Task<std::optional<std::string>> MemorySecureStore::read(std::string key) {
  co_await begin();
  auto it = values_.find(key);
  if (it == values_.end()) co_return std::nullopt;
  co_return it->second;
}

async::Task<void> MemorySecureStore::write(std::string key, std::string value) {
  co_await begin();
  values_[std::move(key)] = std::move(value);
}

async::Task<void> MemorySecureStore::remove(std::string key) {
  co_await begin();
  // An absent key is no error.
  values_.erase(key);
}

}  // namespace quorlen::storage
