#pragma once

namespace quorlen::storage {

// The library that holds the keyring store (libsecret, libgcrypt and what
// they pull in), loaded when a secret is first read or written rather than at
// start-up: signing in without a stored user never needs it. It lies beside
// this library. Load it on the main thread only: a second thread loading it
// while the main one loads modules deadlocks on GModule's lock.
class KeyringLibrary {
 public:
  // Name of the library's creating function.
  static constexpr const char* kNewSecureStore = "quorlen_keyring_new_secure_store";

  // The named function; throws SecureStoreError ("Secure storage
  // unavailable: …") when the library or the name is missing. Loads the
  // library on the first call; a failed load is not retried.
  static void* symbol(const char* name);
  // Whether the library has been loaded in this process.
  static bool loaded();
};

}  // namespace quorlen::storage
