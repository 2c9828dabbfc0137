/*
 * Encodes synthetic video and sound into small clip files by running a libmpv instance in encoding
 * mode. encode() turns the options into a lavfi source and encoder settings, then waits on the
 * event queue until the file ends, an error is logged or time runs out. cached() puts a file
 * lookup in front of it and publishes a finished clip by renaming it. Failures to encode or store
 * a clip surface as MediaError.
 */
#include "platform/media/testing/clip_encoder.h"

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>

#include <mpv/client.h>

#include "platform/media/media_error.h"

namespace quorlen::media {

namespace {

// Three decimals keep whole milliseconds: 12000 ms gives "12.000". The decimal separator follows
// LC_NUMERIC, so encode() sets the C locale before this runs.
std::string seconds(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

std::string sourceFor(const ClipEncoder::Options& options) {
  const std::string length = seconds(options.duration);
  const std::string video = "testsrc2=duration=" + length + ":size=" + std::to_string(options.width) + "x" +
                            std::to_string(options.height) + ":rate=" + std::to_string(options.framesPerSecond);
  const std::string audio = "sine=frequency=440:duration=" + length;
  // With both streams, one filter graph holds two chains, and the labels out0 and out1 expose each
  // as its own stream.
  if (options.video && options.audio) return "av://lavfi:" + video + "[out0];" + audio + "[out1]";
  return "av://lavfi:" + (options.video ? video : audio);
}

// The muxer is told by "of"; the name only keeps the cached clips apart.
std::string extension(const ClipEncoder::Options& options) {
  switch (options.container) {
    case ClipEncoder::Container::Mp4:
      return ".mp4";
    case ClipEncoder::Container::WebM:
      return ".webm";
    case ClipEncoder::Container::Matroska:
      break;
  }
  return ".mkv";
}

[[noreturn]] void fail(const std::string& message) { throw MediaError(MediaError::Kind::LoadFailed, message); }

}  // namespace

void ClipEncoder::encode(const std::filesystem::path& path, const Options& options) {
  if (!options.video && !options.audio) fail("A clip needs video or audio");
  // libmpv refuses to create a handle unless LC_NUMERIC is "C". The setting applies to the whole
  // process.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* handle = mpv_create();
  if (!handle) fail("The media engine could not be created");
  // fail() throws, so the handle is destroyed first; nothing else owns it.
  auto set = [&](const char* name, const std::string& value) {
    if (mpv_set_option_string(handle, name, value.c_str()) < 0) {
      mpv_terminate_destroy(handle);
      fail(std::string("The encoder rejected option ") + name);
    }
  };
  set("config", "no");
  set("terminal", "no");
  set("load-scripts", "no");
  set("ytdl", "no");
  set("o", path.string());
  switch (options.container) {
    case Container::Matroska:
      set("of", "matroska");
      set("ovc", "mpeg4");
      set("oac", "mp2");
      break;
    case Container::Mp4:
      set("of", "mp4");
      set("ovc", "mpeg4");
      set("oac", "aac");
      break;
    case Container::WebM:
      set("of", "webm");
      set("ovc", "libvpx");
      set("ovcopts", "b=300000,deadline=realtime,cpu-used=8");
      set("oac", "libvorbis");
      break;
  }
  set("oacopts", "b=64000");
  if (mpv_initialize(handle) < 0) {
    mpv_terminate_destroy(handle);
    fail("The encoder could not start");
  }
  // Any message at error level fails the clip, even if a file would still be written.
  mpv_request_log_messages(handle, "error");
  const std::string source = sourceFor(options);
  const char* command[] = {"loadfile", source.c_str(), nullptr};
  std::string problem;
  bool finished = false;
  if (mpv_command(handle, command) < 0) problem = "the encoder refused its source";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (problem.empty() && !finished) {
    if (std::chrono::steady_clock::now() > deadline) {
      problem = "encoding timed out";
      break;
    }
    // Returns after at most a second, with an empty event if nothing happened, so the deadline is
    // checked even when the engine is silent.
    mpv_event* event = mpv_wait_event(handle, 1.0);
    if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
      auto* message = static_cast<mpv_event_log_message*>(event->data);
      problem = std::string(message->prefix) + ": " + message->text;
    } else if (event->event_id == MPV_EVENT_END_FILE) {
      auto* end = static_cast<mpv_event_end_file*>(event->data);
      if (end->reason == MPV_END_FILE_REASON_ERROR) problem = mpv_error_string(end->error);
      finished = true;
    }
  }
  // Terminating flushes and closes the output file.
  mpv_terminate_destroy(handle);
  std::error_code ec;
  if (problem.empty() && std::filesystem::file_size(path, ec) == 0) problem = "the clip came out empty";
  if (!problem.empty()) {
    std::filesystem::remove(path, ec);
    while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' ')) problem.pop_back();
    fail("Cannot encode test clip " + path.string() + ": " + problem);
  }
}

// The name carries every option, so different options never share a file: the defaults give
// "clip-160x90-25fps-12000ms-v-a.mkv".
std::filesystem::path ClipEncoder::cached(const std::filesystem::path& directory, const Options& options) {
  const std::string name = "clip-" + std::to_string(options.width) + "x" + std::to_string(options.height) + "-" +
                           std::to_string(options.framesPerSecond) + "fps-" + std::to_string(options.duration.count()) +
                           "ms" + (options.video ? "-v" : "") + (options.audio ? "-a" : "") + extension(options);
  const auto path = directory / name;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0) return path;
  std::filesystem::create_directories(directory, ec);
  // The process id keeps concurrent processes apart, and staying in the same directory lets the
  // rename replace the target in one step, so a reader never finds a half-written clip.
  const auto temporary = directory / (name + "." + std::to_string(::getpid()) + ".tmp" + extension(options));
  encode(temporary, options);
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    fail("Cannot store test clip " + path.string());
  }
  return path;
}

}  // namespace quorlen::media
