// The creating function the rest of the program finds in the keyring library
// by name (KeyringLibrary), so that nothing links libsecret.
#include "platform/storage/libsecret_secure_store.h"

extern "C" __attribute__((visibility("default"))) quorlen::storage::SecureStore* quorlen_keyring_new_secure_store() {
  return new quorlen::storage::LibsecretSecureStore();
}
