#include "platform/services/device_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/services/service_unavailable.h"

namespace quorlen::services {
namespace {

constexpr const char* kFileName = "libquorlen_devices.so";

struct State {
  bool attempted = false;
  void* handle = nullptr;
  std::string reason;
};

State& state() {
  // Never unloaded: objects it made may live until exit.
  static State* instance = new State;
  return *instance;
}

std::filesystem::path besideThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DeviceLibrary::loaded), &info) == 0 || !info.dli_fname) return kFileName;
  return std::filesystem::path(info.dli_fname).parent_path() / kFileName;
}

void open(State& s) {
  s.attempted = true;
  const std::filesystem::path path = besideThisLibrary();
  s.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!s.handle) {
    const char* error = dlerror();
    s.reason = error ? error : "could not load " + path.string();
  }
}

}  // namespace

void* DeviceLibrary::symbol(const char* name, const char* service) {
  State& s = state();
  if (!s.attempted) open(s);
  if (!s.handle) throw ServiceUnavailable(service, s.reason);
  void* found = dlsym(s.handle, name);
  if (!found) throw ServiceUnavailable(service, std::string("the device library has no ") + name);
  return found;
}

bool DeviceLibrary::loaded() { return state().handle != nullptr; }

}  // namespace quorlen::services
