#include "platform/storage/keyring_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/storage/secure_store_error.h"

namespace quorlen::storage {
namespace {

constexpr const char* kKeyringFileName = "libquorlen_keyring.so";

struct KeyringLoad {
  bool attempted = false;
  void* handle = nullptr;
  std::string reason;
};

KeyringLoad& keyringLoad() {
  // Never unloaded: stores it made may live until exit.
  static KeyringLoad* instance = new KeyringLoad;
  return *instance;
}

std::filesystem::path keyringBesideThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&KeyringLibrary::loaded), &info) == 0 || !info.dli_fname) return kKeyringFileName;
  return std::filesystem::path(info.dli_fname).parent_path() / kKeyringFileName;
}

void openKeyring(KeyringLoad& load) {
  load.attempted = true;
  const std::filesystem::path path = keyringBesideThisLibrary();
  load.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!load.handle) {
    const char* error = dlerror();
    load.reason = error ? error : "could not load " + path.string();
  }
}

}  // namespace

void* KeyringLibrary::symbol(const char* name) {
  KeyringLoad& load = keyringLoad();
  if (!load.attempted) openKeyring(load);
  if (!load.handle) throw SecureStoreError("Secure storage unavailable: " + load.reason);
  void* found = dlsym(load.handle, name);
  if (!found) throw SecureStoreError(std::string("Secure storage unavailable: the keyring library has no ") + name);
  return found;
}

bool KeyringLibrary::loaded() { return keyringLoad().handle != nullptr; }

}  // namespace quorlen::storage
