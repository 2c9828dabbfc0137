/*
 * Puts off creating the real secure store until the first read, write or remove, then forwards to
 * that one instance.
 */
#include "platform/storage/deferred_secure_store.h"

#include "platform/storage/keyring_library.h"

namespace quorlen::storage {
namespace {

// The cast must match the exported function's signature exactly, as nothing checks it. The
// returned raw pointer becomes owned here.
std::unique_ptr<SecureStore> storeFromKeyringLibrary() {
  auto create = reinterpret_cast<SecureStore* (*)()>(KeyringLibrary::symbol(KeyringLibrary::kNewSecureStore));
  return std::unique_ptr<SecureStore>(create());
}

}  // namespace

DeferredSecureStore::DeferredSecureStore(Factory create)
    : create_(create ? std::move(create) : Factory(storeFromKeyringLibrary)) {}

DeferredSecureStore::~DeferredSecureStore() = default;

// If the factory throws, real_ stays empty and the next operation calls it again.
SecureStore& DeferredSecureStore::real() {
  if (!real_) real_ = create_();
  return *real_;
}

async::Task<std::optional<std::string>> DeferredSecureStore::read(std::string key) {
  co_return co_await real().read(std::move(key));
}

async::Task<void> DeferredSecureStore::write(std::string key, std::string value) {
  co_await real().write(std::move(key), std::move(value));
}

async::Task<void> DeferredSecureStore::remove(std::string key) { co_await real().remove(std::move(key)); }

}  // namespace quorlen::storage
