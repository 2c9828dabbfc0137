/*
 * Lists cameras and opens one through GStreamer, or offers a single synthetic test source instead.
 * Listing and opening each initialize GStreamer first, so neither depends on the other having run.
 * Listing probes the hardware on a pool thread and turns a failure into a log line and an empty
 * list, while opening lets its errors reach the awaiting caller. The device path found while
 * listing is what open() later hands to the controller's V4L2 source; in test pattern mode the
 * description passed in is ignored.
 */
#include "platform/services/gst_camera_service.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/async/offload.h"
#include "platform/log/log.h"
#include "platform/services/gst_camera_controller.h"
#include "platform/services/service_error.h"

namespace quorlen::services {
namespace {

constexpr const char* kTestPatternDevice = "videotestsrc";

void initializeGstreamer() {
  static std::once_flag once;
  // An exception leaving call_once does not set the flag, so a failed initialization is tried
  // again by the next call.
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      std::string reason = error ? error->message : "unknown";
      g_clear_error(&error);
      throw ServiceError("Camera", "GStreamer: " + reason);
    }
  });
}

// Runs on a pool thread: probing the devices may touch the hardware.
std::vector<CameraDescription> listV4l2Cameras() {
  std::vector<CameraDescription> found;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
  gst_device_monitor_add_filter(monitor, "Video/Source", caps);
  gst_caps_unref(caps);
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* item = devices; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    GstStructure* properties = gst_device_get_properties(device);
    // The string belongs to properties, so path must be used before that structure is freed. A
    // device with neither key is skipped, as there would be no path to open it by.
    const char* path = properties ? gst_structure_get_string(properties, "api.v4l2.path") : nullptr;
    if (!path && properties) path = gst_structure_get_string(properties, "device.path");
    if (path) {
      gchar* name = gst_device_get_display_name(device);
      found.push_back({name ? name : path, path});
      g_free(name);
    }
    if (properties) gst_structure_free(properties);
  }
  // The caller owns both the list and a reference to each device in it.
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return found;
}

}  // namespace

GstCameraService::GstCameraService(Source source) : source_(source) {}

async::Task<std::vector<CameraDescription>> GstCameraService::availableCameras() {
  try {
    initializeGstreamer();
    if (source_ == Source::TestPattern) co_return std::vector<CameraDescription>{{"Test pattern", kTestPatternDevice}};
    auto list = [] { return listV4l2Cameras(); };
    co_return co_await async::offload(std::move(list));
  } catch (const std::exception& e) {
    log::error(std::string("Camera listing failed: ") + e.what());
  }
  co_return std::vector<CameraDescription>{};
}

async::Task<std::shared_ptr<CameraController>> GstCameraService::open(CameraDescription camera) {
  initializeGstreamer();
  GstCameraController::Source source = source_ == Source::TestPattern
                                           ? GstCameraController::Source::testPattern()
                                           : GstCameraController::Source::v4l2(camera.device);
  async::Task<std::shared_ptr<GstCameraController>> opening = GstCameraController::open(std::move(source));
  std::shared_ptr<GstCameraController> controller = co_await opening;
  co_return controller;
}

}  // namespace quorlen::services
