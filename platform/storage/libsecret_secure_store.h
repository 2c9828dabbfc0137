#pragma once

#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"

namespace quorlen::storage {

// SecureStore on the desktop's Secret Service (gnome-keyring, KWallet) through
// libsecret's asynchronous API: items of schema "com.example.quorlen" with the
// key as attribute "account", in the default collection.
//
// A locked keyring can keep a call waiting on an unlock prompt indefinitely,
// so every call has a deadline (from the moment it is made, connecting
// included); past it the call is cancelled and throws
// SecureStoreError("… did not answer …"). Destroying the awaiting task
// cancels the call. The store may be destroyed while calls are pending; the
// clock must outlive them.
class LibsecretSecureStore : public SecureStore {
 public:
  static constexpr async::Milliseconds kDefaultDeadline{5000};

  explicit LibsecretSecureStore(async::Clock& clock = async::Clock::system(),
                                async::Milliseconds deadline = kDefaultDeadline);

  async::Task<std::optional<std::string>> read(std::string key) override;
  async::Task<void> write(std::string key, std::string value) override;
  async::Task<void> remove(std::string key) override;

 private:
  async::Clock& clock_;
  async::Milliseconds deadline_;
};

}  // namespace quorlen::storage
