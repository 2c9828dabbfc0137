#pragma once

#include <chrono>
#include <string>

namespace quorlen::app {

// One subtitle cue: shown from `start` to `end`, both inclusive.
class SubtitleCue {
 public:
  using Milliseconds = std::chrono::milliseconds;

  SubtitleCue(Milliseconds start, Milliseconds end, std::string text)
      : start_(start), end_(end), text_(std::move(text)) {}

  Milliseconds start() const { return start_; }
  Milliseconds end() const { return end_; }
  // The cue's lines joined by a line feed.
  const std::string& text() const { return text_; }
  bool covers(Milliseconds position) const { return start_ <= position && position <= end_; }

  bool operator==(const SubtitleCue&) const = default;

 private:
  Milliseconds start_;
  Milliseconds end_;
  std::string text_;
};

}  // namespace quorlen::app
