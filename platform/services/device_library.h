#pragma once

namespace quorlen::services {

// The library that holds the sound mixer and the camera (ALSA, GStreamer and
// what they pull in), loaded when the first of them is used rather than at
// start-up. It lies beside this library. Load it on the main thread only: a
// second thread loading it while the main one loads modules deadlocks on
// GModule's lock.
class DeviceLibrary {
 public:
  // Names of the library's creating functions.
  static constexpr const char* kNewCameraService = "quorlen_devices_new_camera_service";
  static constexpr const char* kNewSystemVolume = "quorlen_devices_new_system_volume";

  // The named function; throws ServiceUnavailable when the library or the
  // name is missing. Loads the library on the first call.
  static void* symbol(const char* name, const char* service);
  // Whether the library has been loaded in this process.
  static bool loaded();
};

}  // namespace quorlen::services
