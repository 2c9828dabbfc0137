#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "platform/async/task.h"
#include "platform/media/video_renderer.h"

namespace quorlen::media {

// One media player, as the player page and the preload service use it.
//
// - Players are shared (std::shared_ptr); the engine behind one is shut down
//   exactly once, when the last holder lets go or dispose() is called.
// - Every stream is delivered on the main loop, never from engine threads.
// - open() refuses anything but http and https addresses (MediaAddressPolicy);
//   local files go through openLocalFile(), for the program's own files only.
// - A failed open is reported once on signalError() and also fails its task
//   with MediaError.
// - After dispose() every operation does nothing, except the opens, which
//   fail with MediaError(Disposed); nothing is emitted any more.
class MediaPlayer {
 public:
  using Milliseconds = std::chrono::milliseconds;
  enum class PlaylistMode { None, Repeat };

  virtual ~MediaPlayer() = default;

  // Replaces the current source. Finishes when the source is loaded (seeking
  // works from then on); fails with MediaError (Refused, LoadFailed,
  // Superseded when another open came first, Disposed).
  virtual async::Task<void> open(std::string url, bool play) = 0;
  // Same for an absolute path to an existing regular file.
  virtual async::Task<void> openLocalFile(std::filesystem::path path, bool play) = 0;

  // Plays; at the end of the media it starts over from the beginning.
  virtual async::Task<void> play() = 0;
  virtual async::Task<void> pause() = 0;
  // While a source is still loading, waits for it first.
  virtual async::Task<void> seek(Milliseconds position) = 0;
  // 0 to 100; values outside are clamped, NaN is refused (InvalidArgument).
  virtual async::Task<void> setVolume(double volume) = 0;
  // Repeat plays the source over and over and never reports completion.
  virtual async::Task<void> setPlaylistMode(PlaylistMode mode) = 0;
  virtual void dispose() = 0;
  // The picture on screen, encoded as JPEG (the bytes start FF D8). Fails
  // with MediaError (CommandFailed) while no picture is shown: nothing open
  // or an audio-only player; Disposed after dispose().
  virtual async::Task<std::vector<std::uint8_t>> captureJpegFrame() = 0;

  // The source opened last (URL or path), while it is loading or loaded;
  // empty when nothing is open or the last open failed.
  virtual std::vector<std::string> playlist() const = 0;
  virtual bool playing() const = 0;
  virtual bool buffering() const = 0;
  virtual bool completed() const = 0;
  virtual Milliseconds position() const = 0;
  virtual Milliseconds duration() const = 0;
  virtual double volume() const = 0;
  virtual PlaylistMode playlistMode() const = 0;
  virtual bool disposed() const = 0;

  // The renderer a VideoSurface draws with, or null when the player draws
  // nothing (fakes, audio-only players, headless engines, disposed players,
  // or a renderer already exists).
  virtual std::unique_ptr<VideoRenderer> createVideoRenderer(VideoRenderer::Api api) = 0;

  sigc::signal<void(bool)>& signalBuffering() { return buffering_; }
  sigc::signal<void(const std::string&)>& signalError() { return error_; }
  sigc::signal<void(bool)>& signalPlaying() { return playing_; }
  sigc::signal<void(Milliseconds)>& signalPosition() { return position_; }
  sigc::signal<void(Milliseconds)>& signalDuration() { return duration_; }
  // True when the end of the media is reached (never while repeating); false
  // again when playback leaves the end.
  sigc::signal<void(bool)>& signalCompleted() { return completed_; }

 private:
  sigc::signal<void(bool)> buffering_;
  sigc::signal<void(const std::string&)> error_;
  sigc::signal<void(bool)> playing_;
  sigc::signal<void(Milliseconds)> position_;
  sigc::signal<void(Milliseconds)> duration_;
  sigc::signal<void(bool)> completed_;
};

}  // namespace quorlen::media
