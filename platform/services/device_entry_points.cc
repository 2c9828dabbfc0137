// The creating functions the rest of the program finds in the device library
// by name (DeviceLibrary), so that nothing links ALSA or GStreamer.
#include "platform/services/alsa_system_volume.h"
#include "platform/services/device_library.h"
#include "platform/services/gst_camera_service.h"

extern "C" __attribute__((visibility("default"))) quorlen::services::CameraService*
quorlen_devices_new_camera_service() {
  return new quorlen::services::GstCameraService();
}

extern "C" __attribute__((visibility("default"))) quorlen::services::SystemVolume* quorlen_devices_new_system_volume() {
  return new quorlen::services::AlsaSystemVolume();
}
