#include "platform/media/mpv_core.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <string>

#include <mpv/client.h>

#include "platform/log/log.h"
#include "platform/media/core_admission.h"
#include "platform/media/core_reaper.h"
#include "platform/media/media_error.h"

namespace quorlen::media {

namespace {

std::atomic<int> liveCores{0};

// mpv refuses to start unless numbers are formatted the C way; GTK sets the
// user's locale at start-up, so this runs before every core.
void ensureCNumericLocale() {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  if (!current || std::strcmp(current, "C") != 0) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

std::shared_ptr<MpvCore> MpvCore::start(const PlayerSettings& settings, bool audioOnly) {
  ensureCNumericLocale();
  mpv_handle* handle = mpv_create();
  if (!handle) throw MediaError(MediaError::Kind::EngineUnavailable, "The media engine could not be created");

  const bool drawsThroughRenderer = !audioOnly && settings.videoOutput == "libmpv";
  auto set = [&](const char* name, const std::string& value, bool required) {
    const int rc = mpv_set_option_string(handle, name, value.c_str());
    if (rc < 0 && required) {
      mpv_terminate_destroy(handle);
      throw MediaError(MediaError::Kind::EngineUnavailable,
                       std::string("The media engine rejected option ") + name + ": " + mpv_error_string(rc));
    }
    if (rc < 0) log::debug(std::string("mpv: option ") + name + " not supported");
  };
  // Nothing from the user's mpv set-up (config files, scripts, key bindings,
  // watch-later files) may change how the program plays.
  set("config", "no", true);
  set("load-scripts", "no", true);
  set("ytdl", "no", true);
  set("input-default-bindings", "no", true);
  set("input-vo-keyboard", "no", false);
  set("osc", "no", false);
  // The statistics overlay and the console are built-in scripts that the
  // option above leaves on: each would run a Lua state on a thread of its
  // own in every core a feed keeps.
  set("load-stats-overlay", "no", false);
  set("load-osd-console", "no", false);
  set("terminal", "no", true);
  set("resume-playback", "no", false);
  set("load-auto-profiles", "no", false);
  // Playlists fetched from the network may not point at local files.
  set("load-unsafe-playlists", "no", true);
  // Segments of streamed formats (HLS, DASH) open over the network only.
  set("demuxer-lavf-o", "protocol_whitelist=[http,https,tls,tcp,crypto,httpproxy]", true);
  set("sub-auto", "no", false);
  set("audio-file-auto", "no", false);
  set("sid", "no", false);
  set("osd-level", "0", false);
  set("idle", "yes", true);
  set("pause", "yes", true);
  // The last frame stays up at the end instead of going black.
  set("keep-open", "yes", true);
  // A core without a render context decodes video to the null output, so a
  // preloaded clip that has only video still plays; the renderer switches
  // the output over while it exists.
  set("vo", drawsThroughRenderer ? "null" : settings.videoOutput, true);
  // SDL's audio start and stop are not safe from two threads at once: cores
  // of a feed probing it together (one on its way out) left a join hanging
  // for good, and the program never ended. The engine's own drivers for the
  // system's sound cover every desktop.
  set("ao", settings.audioOutput.empty() ? std::string("pipewire,pulse,alsa,jack") : settings.audioOutput, true);
  if (!settings.audioDevice.empty()) set("audio-device", settings.audioDevice, true);
  // Without a sound device (no sound server, a broken set-up) audio goes
  // nowhere and the video still plays, silently.
  set("audio-fallback-to-null", "yes", false);
  set("hwdec", settings.hardwareDecoding ? "auto-safe" : "no", true);
  // Frames are rendered on the UI loop: without this the render call waits
  // up to 50 ms for each frame's display time there.
  set("video-timing-offset", "0", false);
  set("vid", audioOnly ? "no" : "auto", true);
  set("network-timeout", std::to_string(settings.networkTimeout.count()), false);
  // A feed keeps several players open: bound each one's read-ahead.
  set("demuxer-max-bytes", "32MiB", false);
  set("demuxer-max-back-bytes", "8MiB", false);
  // Feed clips are small: a few decoder threads keep up, and each thread
  // holds frames of its own.
  set("vd-lavc-threads", "4", false);
  set("audio-client-name", "quorlen", false);
  // Captured frames (thumbnails) are JPEG, whatever the file name says.
  set("screenshot-format", "jpg", false);

  const int rc = mpv_initialize(handle);
  if (rc < 0) {
    mpv_terminate_destroy(handle);
    throw MediaError(MediaError::Kind::EngineUnavailable,
                     std::string("The media engine could not start: ") + mpv_error_string(rc));
  }
  ++liveCores;
  CoreAdmission::started();
  return std::shared_ptr<MpvCore>(new MpvCore(handle, drawsThroughRenderer));
}

MpvCore::MpvCore(mpv_handle* handle, bool drawsThroughRenderer)
    : handle_(handle), drawsThroughRenderer_(drawsThroughRenderer) {}

MpvCore::~MpvCore() {
  mpv_set_wakeup_callback(handle_, nullptr, nullptr);
  CoreReaper::terminate(handle_, [] {
    --liveCores;
    CoreAdmission::closed();
  });
}

void MpvCore::renderContextLeaving() {
  std::lock_guard lock(leavingMutex_);
  ++leaving_;
}

void MpvCore::renderContextGone() {
  {
    std::lock_guard lock(leavingMutex_);
    --leaving_;
  }
  gone_.notify_all();
}

void MpvCore::waitForRenderContextGone() {
  std::unique_lock lock(leavingMutex_);
  gone_.wait(lock, [this] { return leaving_ == 0; });
}

int MpvCore::liveCount() { return liveCores.load(); }

}  // namespace quorlen::media
