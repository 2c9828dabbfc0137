#pragma once

#include <optional>
#include <string>

#include "platform/async/task.h"

namespace quorlen::app {

// Downloads a video's subtitle files (plain and descriptive) for the player.
// Never fails: a file that cannot be had is logged and gives nullopt, and the
// player then shows no subtitles. Each download uses its own client and has
// no time limit of its own; destroying the awaiting task cancels it.
//
// Text is decoded by the reply's charset parameter; without one, WebVTT
// ("text/vtt", UTF-8 by definition) is read as UTF-8 and anything else as
// Latin-1. Malformed text is an error. Addresses are logged without their
// query, which may hold a signature.
class AccessibilityService {
 public:
  async::Task<std::optional<std::string>> loadSubtitles(std::string url);
  async::Task<std::optional<std::string>> loadDescriptiveSubtitles(std::string url);

 private:
  static async::Task<std::optional<std::string>> load(std::string url, std::string failedPrefix,
                                                      std::string errorPrefix);
};

}  // namespace quorlen::app
