#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/feed/subtitle_cue.h"

namespace quorlen::app {

// Reads the subset of WebVTT the player shows: timing lines with
// hours:minutes:seconds.milliseconds on both sides and the text lines after
// them. Cue identifiers and NOTE, STYLE and REGION blocks are skipped. A time
// it cannot read (no hours, no milliseconds, cue settings after the end time)
// rejects the whole file, so the caller keeps what it showed before.
class WebVttParser {
 public:
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The cues in file order. Throws Error.
  static std::vector<SubtitleCue> parse(std::string_view text);
  // The first cue in file order that covers `position`, or nullptr.
  static const SubtitleCue* cueAt(const std::vector<SubtitleCue>& cues, SubtitleCue::Milliseconds position);
  // "hh:mm:ss.mmm". Throws Error.
  static SubtitleCue::Milliseconds parseTime(std::string_view text);
};

}  // namespace quorlen::app
