#include "app/creation/preview_frame.h"

#include <exception>
#include <utility>

namespace quorlen::app {

async::Task<PreviewFrame::Outcome> PreviewFrame::show(std::shared_ptr<media::MediaPlayer> player,
                                                      std::filesystem::path path, async::Milliseconds playFor,
                                                      async::Clock& clock) {
  auto opening = player->openLocalFile(std::move(path), false);
  co_await opening;
  auto loud = player->setVolume(100);
  co_await loud;
  auto playing = player->play();
  co_await playing;
  co_await async::sleep(playFor, clock);
  auto pausing = player->pause();
  co_await pausing;
  auto rewinding = player->seek(media::MediaPlayer::Milliseconds(0));
  co_await rewinding;

  Outcome outcome;
  try {
    auto capturing = player->captureJpegFrame();
    outcome.jpeg = co_await capturing;
  } catch (const std::exception& error) {
    outcome.captureError = error.what();
  }
  co_return outcome;
}

std::string PreviewFrame::mediaAddress(const std::string& path) {
  return path.starts_with("/") ? "file://" + path : path;
}

}  // namespace quorlen::app
