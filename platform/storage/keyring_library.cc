/*
 * Looks up functions in libquorlen_keyring.so through one process-wide SiblingLibrary, made on
 * first use, and turns a failed lookup into SecureStoreError.
 */
#include "platform/storage/keyring_library.h"

#include "platform/loading/sibling_library.h"
#include "platform/storage/secure_store_error.h"

namespace quorlen::storage {
namespace {

loading::SiblingLibrary& keyring() {
  // Never destroyed: stores it made may live until exit.
  static auto* instance =
      new loading::SiblingLibrary("libquorlen_keyring.so", reinterpret_cast<const void*>(&KeyringLibrary::loaded));
  return *instance;
}

}  // namespace

// Never returns null; the caller casts the address to the function's real type.
void* KeyringLibrary::symbol(const char* name) {
  void* found = keyring().find(name);
  if (!found) throw SecureStoreError("Secure storage unavailable: " + keyring().failure());
  return found;
}

bool KeyringLibrary::loaded() { return keyring().loaded(); }

}  // namespace quorlen::storage
