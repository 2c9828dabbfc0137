#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/models/video_model.h"
#include "app/feed/subtitle_cue.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

namespace quorlen::app {

class AccessibilityService;

// The subtitles a player page shows: which track, its cues and the text for
// the last position. Downloads go through AccessibilityService; a download
// that fails or a file that cannot be read leaves what was shown before.
//
// The last choice wins: every choice starts a new generation, and a load
// overtaken by a later choice stops at its next wait and changes nothing.
class PlayerSubtitles {
 public:
  using Milliseconds = SubtitleCue::Milliseconds;
  static constexpr const char* kDescriptive = "sdh";

  // `changed` runs after every change of mode, cues or cue text made by a
  // load or clear(); updatePosition() reports its change by its result.
  PlayerSubtitles(AccessibilityService& service, std::function<void()> changed);
  PlayerSubtitles(const PlayerSubtitles&) = delete;
  PlayerSubtitles& operator=(const PlayerSubtitles&) = delete;

  // The subtitles of the translation whose language is `code` (any case).
  // Fails with "Translation not found" before anything changes when the
  // video has no such translation.
  async::Task<void> loadSubtitles(VideoModel video, std::string code);
  // The descriptive subtitles; nothing when the video has none.
  async::Task<void> loadDescriptiveSubtitles(VideoModel video);
  void clear();
  // A choice of the settings dialog: none, "sdh" or a language; runs on its
  // own (a failure reaches the error hook).
  void choose(const VideoModel& video, std::optional<std::string> mode);

  // Looks up the cue text for the main player's position; true when it
  // changed.
  bool updatePosition(Milliseconds position);

  // None, "sdh" or a language code in lower case.
  const std::optional<std::string>& mode() const { return mode_; }
  const std::vector<SubtitleCue>& cues() const { return cues_; }
  const std::string& cueText() const { return cueText_; }

 private:
  async::Task<void> load(std::string url, std::string mode, bool descriptive, std::uint64_t generation);
  void install(std::string mode, std::vector<SubtitleCue> cues);

  AccessibilityService& service_;
  std::function<void()> changed_;
  std::optional<std::string> mode_;
  std::vector<SubtitleCue> cues_;
  std::string cueText_;
  std::uint64_t generation_ = 0;
  // Last: its parked loads go before the members they use.
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
