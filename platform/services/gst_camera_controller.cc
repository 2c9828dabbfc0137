/*
 * Shows a live camera picture through GStreamer and records it to WebM files in a temporary
 * folder. open() starts the live pipeline; starting or stopping a recording swaps the whole
 * pipeline through play(), with or without the file branch. Frames cross from the streaming thread
 * to the main loop through FrameSlot, and bus messages on the main loop report errors and the end
 * of a recording. Slow state changes run on a pool thread, so the controller may be gone after a
 * wait and its coroutines check the lifetime token before going on.
 */
#include "platform/services/gst_camera_controller.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/async/offload.h"
#include "platform/log/log.h"
#include "platform/services/service_error.h"

namespace quorlen::services {

// Shared with the streaming thread: the newest frame and whether the main loop
// has been asked to take it. `owner` is touched on the main loop only.
struct GstCameraController::FrameSlot {
  // Guards the picture fields and scheduled, which both threads use.
  std::mutex mutex;
  std::vector<guint8> pixels;
  int width = 0;
  int height = 0;
  int stride = 0;
  // True while an idle callback is pending. Frames arriving meanwhile overwrite pixels, so a slow
  // main loop skips frames instead of queueing them.
  bool scheduled = false;
  // Null once the controller is destroyed.
  GstCameraController* owner = nullptr;
};

// Links finishEos() to the coroutine waiting for the end of the stream. done may be set before the
// wait begins; await_ready() then skips suspending.
struct GstCameraController::EosWait {
  std::coroutine_handle<> handle;
  bool done = false;
  std::optional<std::string> error;
};

class GstCameraController::EosAwaiter {
 public:
  explicit EosAwaiter(std::shared_ptr<EosWait> wait) : wait_(std::move(wait)) {}
  // The source's wait_ becomes null, so destroying it leaves the handle alone.
  EosAwaiter(EosAwaiter&& other) noexcept : wait_(std::move(other.wait_)) {}
  EosAwaiter& operator=(EosAwaiter&&) = delete;
  // A task destroyed while waiting must not be resumed later.
  ~EosAwaiter() {
    if (wait_) wait_->handle = nullptr;
  }
  bool await_ready() const noexcept { return wait_->done; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { wait_->handle = handle; }
  void await_resume() const {
    if (wait_->error) throw ServiceError("Camera", *wait_->error);
  }

 private:
  std::shared_ptr<EosWait> wait_;
};

namespace {

// The leaky queue drops frames when the preview falls behind, so it cannot hold up the recording
// branch on the same tee. With the height fixed and pixels square, the width follows: 800x600
// becomes 640x480.
constexpr const char* kLiveBranch =
    "videoconvert ! videoscale ! video/x-raw,height=480,pixel-aspect-ratio=1/1 ! tee name=split "
    "split. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=RGB ! "
    "appsink name=live max-buffers=1 drop=true sync=false";
// Begins with a space because it is appended to the live branch and takes a second output of its
// tee. This queue does not leak, so frames for the file are not dropped in it.
constexpr const char* kRecordBranch =
    " split. ! queue ! videoconvert ! vp8enc deadline=1 ! webmmux name=mux ! filesink name=file";
// Follows the microphone element's description and feeds the muxer that the record branch names,
// so it is usable only together with that branch.
constexpr const char* kSoundBranch = " ! queue ! audioconvert ! audioresample ! opusenc ! mux.";

// Runs on the streaming thread: it copies the frame into the slot and leaves the signal to the
// main loop.
GstFlowReturn onCameraSample(GstAppSink* sink, gpointer data) {
  auto& slot = **static_cast<std::shared_ptr<GstCameraController::FrameSlot>*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int width = 0;
  int height = 0;
  gst_structure_get_int(format, "width", &width);
  gst_structure_get_int(format, "height", &height);
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  // Rows are padded to a multiple of four bytes: a width of 853 needs 2559 bytes and takes 2560.
  const int stride = (width * 3 + 3) & ~3;
  if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // A buffer shorter than the computed picture is skipped, as the copy would read past its end.
    if (map.size >= std::size_t(stride) * std::size_t(height)) {
      bool schedule = false;
      {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.pixels.assign(map.data, map.data + std::size_t(stride) * std::size_t(height));
        slot.width = width;
        slot.height = height;
        slot.stride = stride;
        // Only the frame that turns scheduled from false to true adds an idle callback.
        schedule = !std::exchange(slot.scheduled, true);
      }
      if (schedule) {
        // The callback holds its own reference, so the slot outlives a controller destroyed before
        // the callback runs.
        auto* keep = new std::shared_ptr<GstCameraController::FrameSlot>(
            *static_cast<std::shared_ptr<GstCameraController::FrameSlot>*>(data));
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer idleData) -> gboolean {
              auto& frameSlot = **static_cast<std::shared_ptr<GstCameraController::FrameSlot>*>(idleData);
              std::vector<guint8> pixels;
              int w, h, s;
              {
                std::lock_guard<std::mutex> lock(frameSlot.mutex);
                // Reset under the same lock that takes the pixels, so a frame arriving just
                // afterwards schedules a new callback and is not lost.
                frameSlot.scheduled = false;
                pixels.swap(frameSlot.pixels);
                w = frameSlot.width;
                h = frameSlot.height;
                s = frameSlot.stride;
              }
              if (frameSlot.owner && !pixels.empty()) {
                // create_from_data only wraps the local vector; the copy gives listeners a picture
                // they may keep.
                Glib::RefPtr<Gdk::Pixbuf> frame =
                    Gdk::Pixbuf::create_from_data(pixels.data(), Gdk::COLORSPACE_RGB, false, 8, w, h, s)->copy();
                frameSlot.owner->signalFrame().emit(frame);
              }
              return G_SOURCE_REMOVE;
            },
            keep,
            [](gpointer idleData) { delete static_cast<std::shared_ptr<GstCameraController::FrameSlot>*>(idleData); });
      }
    }
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// Pool thread: opening a sound device may wait for its server.
bool microphoneOpens(const std::string& microphone) {
  GError* error = nullptr;
  GstElement* source = gst_parse_launch(microphone.c_str(), &error);
  // The parser can report an error and still return an element, so the error is logged and the
  // element is tested separately.
  if (error) {
    log::warning(std::string("Microphone: ") + error->message);
    g_clear_error(&error);
  }
  if (!source) return false;
  // Going to READY makes the source open its device without capturing; it must be back in NULL
  // before the last reference is dropped.
  const bool opened = gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
  gst_element_set_state(source, GST_STATE_NULL);
  gst_object_unref(source);
  return opened;
}

// Pool thread: the device is released before this returns.
async::Task<void> releasePipeline(GstElement* pipeline, std::optional<std::filesystem::path> removeFolder) {
  // Takes over the caller's pipeline reference. The folder is deleted only after the pipeline has
  // stopped, since its file sink may still be writing there. Either argument may be empty.
  auto release = [pipeline, removeFolder] {
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    if (removeFolder) {
      std::error_code ignored;
      std::filesystem::remove_all(*removeFolder, ignored);
    }
  };
  co_await async::offload(std::move(release));
}

}  // namespace

GstCameraController::GstCameraController(Source source, std::filesystem::path folder)
    : source_(std::move(source)), folder_(std::move(folder)), frames_(std::make_shared<FrameSlot>()) {
  frames_->owner = this;
}

GstCameraController::~GstCameraController() {
  // Cut the ways back into this object first: pending idle callbacks find no owner, and the bus
  // watch with its raw pointer is removed. The pipeline and folder are then released by a detached
  // task, because a destructor cannot wait.
  frames_->owner = nullptr;
  unwatch();
  if (eosWait_) eosWait_->handle = nullptr;
  GstElement* pipeline = std::exchange(pipeline_, nullptr);
  async::detach(releasePipeline(pipeline, folder_));
}

std::string GstCameraController::defaultMicrophone() {
  // Finds the first installed element, not a working device; microphoneOpens() tests that later.
  // An empty result means recording without sound.
  for (const char* factory : {"autoaudiosrc", "pulsesrc", "alsasrc"}) {
    if (GstElementFactory* found = gst_element_factory_find(factory)) {
      gst_object_unref(found);
      return factory;
    }
  }
  return {};
}

async::Task<std::shared_ptr<GstCameraController>> GstCameraController::open(Source source) {
  GError* error = nullptr;
  gchar* made = g_dir_make_tmp("quorlen-camera-XXXXXX", &error);
  if (!made) {
    std::string reason = error ? error->message : "no folder";
    g_clear_error(&error);
    throw ServiceError("Camera", reason);
  }
  std::filesystem::path folder(made);
  g_free(made);
  // From here the controller owns the folder, so a failing play() below still gets it deleted
  // through the destructor.
  std::shared_ptr<GstCameraController> controller(new GstCameraController(std::move(source), std::move(folder)));
  async::Task<void> starting = controller->play(std::nullopt);
  co_await starting;
  co_return controller;
}

GstElement* GstCameraController::buildPipeline(const std::optional<std::filesystem::path>& recording, bool withSound) {
  GstElement* source = gst_element_factory_make(source_.factory.c_str(), nullptr);
  if (!source) throw ServiceError("Camera", "no GStreamer element " + source_.factory);
  std::string description;
  if (source_.factory == "videotestsrc") {
    g_object_set(source, "is-live", TRUE, nullptr);
    // Set by name, as the property is an enumeration and g_object_set would need its number.
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
    // A webcam's usual mode, rather than whatever size the scaler lets through.
    description = "capsfilter caps=video/x-raw,width=640,height=480,framerate=30/1 ! ";
  } else {
    g_object_set(source, "device", source_.device.c_str(), nullptr);
    // Webcams often send only compressed frames.
    description = "decodebin ! ";
  }
  description += kLiveBranch;
  if (recording) description += kRecordBranch;
  if (recording && withSound) description += " " + source_.microphone + kSoundBranch;
  GError* error = nullptr;
  // TRUE exposes the bin's unconnected pad, which is what the source is linked to below.
  GstElement* rest = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  if (!rest) {
    // The source is in no bin yet and must be released by hand; once added, releasing the pipeline
    // frees it too.
    gst_object_unref(source);
    std::string reason = error ? error->message : "pipeline";
    g_clear_error(&error);
    throw ServiceError("Camera", reason);
  }
  g_clear_error(&error);
  GstElement* pipeline = gst_pipeline_new("camera");
  gst_bin_add_many(GST_BIN(pipeline), source, rest, nullptr);
  if (!gst_element_link(source, rest)) {
    gst_object_unref(pipeline);
    throw ServiceError("Camera", "the camera's picture has no usable format");
  }
  if (recording) {
    GstElement* file = gst_bin_get_by_name(GST_BIN(rest), "file");
    // Set as a property rather than written into the description, where spaces or quotes in the
    // path would need escaping.
    g_object_set(file, "location", recording->c_str(), nullptr);
    gst_object_unref(file);
  }
  GstElement* live = gst_bin_get_by_name(GST_BIN(rest), "live");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onCameraSample;
  // The sink keeps its own reference to the slot and drops it through the last argument.
  gst_app_sink_set_callbacks(GST_APP_SINK(live), &callbacks, new std::shared_ptr<FrameSlot>(frames_),
                             [](gpointer data) { delete static_cast<std::shared_ptr<FrameSlot>*>(data); });
  gst_object_unref(live);
  return pipeline;
}

// Replaces the running pipeline. The new one is built first, so a build error leaves the old one
// running; the old one is released before the new one starts, because both use the same camera. If
// the controller goes away during a wait this returns without an error, so callers check their own
// token.
async::Task<void> GstCameraController::play(std::optional<std::filesystem::path> recording, bool withSound) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  GstElement* next = buildPipeline(recording, withSound);
  unwatch();
  streamError_.reset();
  // pipeline_ stays null during the release, so the destructor cannot release the same pipeline
  // again.
  GstElement* previous = std::exchange(pipeline_, nullptr);
  async::Task<void> releasing = releasePipeline(previous, std::nullopt);
  co_await releasing;
  if (!alive.alive()) {
    // Not yet stored in pipeline_, so the destructor did not release it.
    gst_object_unref(next);
    co_return;
  }
  pipeline_ = next;
  watch(next);
  // The pool thread has its own reference, as the destructor may drop the controller's while the
  // start is running.
  GstElement* starting = GST_ELEMENT(gst_object_ref(next));
  auto start = [starting] {
    GstStateChangeReturn result = gst_element_set_state(starting, GST_STATE_PLAYING);
    gst_object_unref(starting);
    // A start that completes asynchronously counts as success; later trouble arrives as a bus
    // message.
    return result != GST_STATE_CHANGE_FAILURE;
  };
  bool started = co_await async::offload(std::move(start));
  if (!alive.alive()) co_return;
  if (!started) throw ServiceError("Camera", "the camera could not start");
}

void GstCameraController::watch(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  // The watch holds the bus itself but only a raw pointer to the controller, so unwatch() must run
  // before the controller goes.
  busWatch_ = gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&GstCameraController::onBusMessage), this);
  gst_object_unref(bus);
}

void GstCameraController::unwatch() {
  if (busWatch_) g_source_remove(std::exchange(busWatch_, 0));
}

int GstCameraController::onBusMessage(GstBus*, GstMessage* message, void* data) {
  auto* self = static_cast<GstCameraController*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      self->finishEos(std::nullopt);
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::string reason = error ? error->message : "error";
      g_clear_error(&error);
      log::error("Camera error: " + reason);
      self->finishEos(reason);
      break;
    }
    default:
      break;
  }
  return G_SOURCE_CONTINUE;
}

void GstCameraController::finishEos(std::optional<std::string> error) {
  std::shared_ptr<EosWait> wait = std::exchange(eosWait_, nullptr);
  if (!wait) {
    // With nobody waiting, an error is kept for the next stopVideoRecording(), until play() clears
    // it; a plain end of stream is dropped.
    if (error) streamError_ = std::move(error);
    return;
  }
  wait->done = true;
  wait->error = std::move(error);
  // Resuming runs the rest of the recording's stop from inside the bus callback, which may replace
  // the pipeline or end the controller. Nothing after this line may touch members.
  if (std::coroutine_handle<> handle = std::exchange(wait->handle, nullptr)) handle.resume();
}

async::Task<void> GstCameraController::startVideoRecording() {
  if (recording_ || busy_) throw ServiceError("Camera", "already recording");
  async::LifetimeToken::Weak alive = lifetime_.weak();
  // Blocks a second start or stop during the waits, when recording_ does not yet show the change.
  busy_ = true;
  // The number grows with failed attempts too: the first file is dica-1.webm, and no name is used
  // twice.
  std::filesystem::path file = folder_ / ("dica-" + std::to_string(++recordings_) + ".webm");
  bool withSound = false;
  if (!source_.microphone.empty()) {
    auto probe = [microphone = source_.microphone] { return microphoneOpens(microphone); };
    withSound = co_await async::offload(std::move(probe));
    if (!alive.alive()) co_return;
    if (!withSound) log::warning("Camera: no microphone could be opened; recording the picture only");
  }
  bool started = false;
  try {
    async::Task<void> starting = play(file, withSound);
    co_await starting;
    started = true;
  } catch (const std::exception& e) {
    // Only a failure with sound, on a living controller, is worth a second try; otherwise busy_ is
    // cleared and the error goes to the caller.
    if (!withSound || !alive.alive()) {
      if (alive.alive()) busy_ = false;
      throw;
    }
    log::warning(std::string("Camera: recording with sound failed (") + e.what() + "); recording the picture only");
  } catch (...) {
    if (alive.alive()) busy_ = false;
    throw;
  }
  // A sound device that opened alone may still fail inside the pipeline.
  if (!started) {
    try {
      async::Task<void> starting = play(file, false);
      co_await starting;
    } catch (...) {
      if (alive.alive()) busy_ = false;
      throw;
    }
  }
  // play() also returns normally when the controller has gone, so success alone does not allow
  // writing the fields.
  if (!alive.alive()) co_return;
  busy_ = false;
  recording_ = true;
  recordingPath_ = file;
}

async::Task<std::filesystem::path> GstCameraController::stopVideoRecording() {
  if (!recording_ || busy_ || !pipeline_) throw ServiceError("Camera", "not recording");
  async::LifetimeToken::Weak alive = lifetime_.weak();
  busy_ = true;
  // After an earlier stream error the end of stream might never come, so the wait is skipped and
  // that error is reported below.
  std::optional<std::string> failure = std::exchange(streamError_, std::nullopt);
  if (!failure) {
    // Set before the event is sent, so finishEos() finds it. The local copy remains valid after
    // finishEos() empties the member.
    eosWait_ = std::make_shared<EosWait>();
    std::shared_ptr<EosWait> wait = eosWait_;
    // The muxer writes the file's index and duration when the end arrives.
    gst_element_send_event(pipeline_, gst_event_new_eos());
    try {
      co_await EosAwaiter(wait);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (!alive.alive()) throw ServiceError("Camera", "closed");
  recording_ = false;
  std::filesystem::path file = recordingPath_.value_or(std::filesystem::path());
  recordingPath_.reset();
  // Go back to the live picture whether or not the recording succeeded. A failed restart is only
  // logged, so a finished file is still returned.
  try {
    async::Task<void> restarting = play(std::nullopt);
    co_await restarting;
  } catch (const std::exception& e) {
    log::error(std::string("Camera restart failed: ") + e.what());
  }
  if (alive.alive()) busy_ = false;
  // Thrown only now, after the restart and with busy_ cleared, so the caller can start another
  // recording.
  if (failure) throw ServiceError("Camera", *failure);
  co_return file;
}

}  // namespace quorlen::services
