#include "app/creation/preview_frame.h"

#include <exception>
#include <utility>

namespace quorlen::app {

async::Task<PreviewFrame::Outcome> PreviewFrame::show(std::shared_ptr<media::MediaPlayer> player,
                                                      std::filesystem::path path, async::Milliseconds playFor,
                                                      async::Clock& clock) {
  co_await player->openLocalFile(std::move(path), false);
  co_await player->setVolume(100);
  co_await player->play();
  co_await async::sleep(playFor, clock);
  co_await player->pause();
  co_await player->seek(media::MediaPlayer::Milliseconds(0));

  Outcome outcome;
  try {
    outcome.jpeg = co_await player->captureJpegFrame();
  } catch (const std::exception& error) {
    outcome.captureError = error.what();
  }
  co_return outcome;
}

std::string PreviewFrame::mediaAddress(const std::string& path) {
  return path.starts_with("/") ? "file://" + path : path;
}

}  // namespace quorlen::app
