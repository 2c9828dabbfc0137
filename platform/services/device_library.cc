/*
 * Finds the device library's creating functions by name through one SiblingLibrary shared by the
 * whole process.
 */
#include "platform/services/device_library.h"

#include "platform/loading/sibling_library.h"
#include "platform/services/service_unavailable.h"

namespace quorlen::services {
namespace {

loading::SiblingLibrary& devices() {
  // Never destroyed: objects it made may live until exit.
  static auto* instance =
      new loading::SiblingLibrary("libquorlen_devices.so", reinterpret_cast<const void*>(&DeviceLibrary::loaded));
  return *instance;
}

}  // namespace

void* DeviceLibrary::symbol(const char* name, const char* service) {
  void* found = devices().find(name);
  // A missing function becomes an exception here, so callers can cast and call the result without
  // a null test.
  if (!found) throw ServiceUnavailable(service, devices().failure());
  return found;
}

bool DeviceLibrary::loaded() { return devices().loaded(); }

}  // namespace quorlen::services
