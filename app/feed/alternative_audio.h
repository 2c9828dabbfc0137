#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/models/video_model.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/media/media_player.h"

namespace quorlen::app {

// A dub or the audio description of a video, played on a second, audio-only
// player kept in step with the page's main player: the main player is muted
// under a dub and ducked under the description.
//
// The second player is made on the first switch and kept for later ones; it
// belongs to this object, which pauses and disposes it when it goes. A switch
// whose open or seek fails stops there (mode and volumes stay) and fails its
// task. The last choice wins: a switch overtaken by a later one stops at its
// next wait and changes nothing.
class AlternativeAudio {
 public:
  using Milliseconds = media::MediaPlayer::Milliseconds;
  using PlayerMaker = std::function<std::shared_ptr<media::MediaPlayer>()>;
  static constexpr const char* kDescription = "ad";
  // The second player is sought when it is further than this from the main one.
  static constexpr Milliseconds kDriftTolerance{500};

  // `changed` runs after each switch that changed the mode.
  AlternativeAudio(std::shared_ptr<media::MediaPlayer> main, PlayerMaker makePlayer, std::function<void()> changed);
  ~AlternativeAudio();
  AlternativeAudio(const AlternativeAudio&) = delete;
  AlternativeAudio& operator=(const AlternativeAudio&) = delete;

  // Fails with "Translation not found" before anything changes when the
  // video has no translation of that language (any case).
  async::Task<void> switchToTranslatedAudio(VideoModel video, std::string code);
  // Nothing when the video has no description track.
  async::Task<void> switchToAudioDescription(VideoModel video);
  async::Task<void> switchToOriginalAudio();
  // A choice of the settings dialog: none, "ad" or a language; runs on its
  // own (a failure reaches the error hook).
  void choose(const VideoModel& video, std::optional<std::string> mode);

  // Each position of the main player: drift correction (not awaited) and,
  // under the description, the ducking of both volumes.
  void onPosition(Milliseconds mainPosition);
  // The main player started or stopped playing.
  void onPlaying(bool playing);
  // Pauses the second player (a locked video).
  void pause();

  // None, "ad" or a language code in lower case.
  const std::optional<std::string>& mode() const { return mode_; }
  const std::shared_ptr<media::MediaPlayer>& player() const { return second_; }

 private:
  async::Task<void> switchTo(std::string url, std::string mode, double mainVolume, std::uint64_t generation);

  std::shared_ptr<media::MediaPlayer> main_;
  PlayerMaker makePlayer_;
  std::function<void()> changed_;
  std::shared_ptr<media::MediaPlayer> second_;
  std::optional<std::string> mode_;
  std::uint64_t generation_ = 0;
  // Switches under way: the description's ducking waits for them, or it
  // would set volumes between their steps and outlast the last choice.
  int switching_ = 0;
  // Last: its parked switches go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
