#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/task.h"
#include "platform/media/media_player.h"

namespace quorlen::app {

// The preview of a picked or recorded video and the frame taken from it as a
// thumbnail, shared by the publishing page and the field-tip recorder: open
// the file without playing, volume 100, play for a moment (timed on the given
// clock), pause, back to the start, then capture the picture as JPEG.
//
// The player must already be bound to a surface on screen: players decode no
// video without a renderer, and the capture would find no picture.
class PreviewFrame {
 public:
  static constexpr async::Milliseconds kPublishingPlay{1500};
  static constexpr async::Milliseconds kFieldTipPlay{1000};

  struct Outcome {
    // The captured frame (JPEG bytes), or none when the capture failed.
    std::optional<std::vector<std::uint8_t>> jpeg;
    // Why the capture failed (the failure's text), when it did.
    std::optional<std::string> captureError;
    // `wanted` said no: the preview gave the player no further command.
    bool stopped = false;
  };

  // Throws (MediaError and the like) when the preview cannot be opened,
  // played, paused or rewound; a failed capture is not thrown but returned.
  // `wanted`, when given, is asked after every step: once a newer preview
  // took the player over, this one stops driving it.
  static async::Task<Outcome> show(std::shared_ptr<media::MediaPlayer> player, std::filesystem::path path,
                                   async::Milliseconds playFor, async::Clock& clock, std::function<bool()> wanted = {});

  // The address the log lines show: "file://" + path for a path beginning
  // with "/", else the path itself. The player itself opens the path.
  static std::string mediaAddress(const std::string& path);
};

}  // namespace quorlen::app
