/*
 * Drives a video player through a fixed sequence of awaited steps and ends with a JPEG still.
 * After each step before the capture, the caller's callback may end the run early. Errors from the
 * player commands reach the caller, while a capture error becomes part of the result.
 */
#include "app/creation/preview_frame.h"

#include <exception>
#include <utility>

namespace quorlen::app {

async::Task<PreviewFrame::Outcome> PreviewFrame::show(std::shared_ptr<media::MediaPlayer> player,
                                                      std::filesystem::path path, async::Milliseconds playFor,
                                                      async::Clock& clock, std::function<bool()> wanted) {
  Outcome outcome;
  // An empty `wanted` means never superseded; its answer is also kept in the outcome.
  auto superseded = [&wanted, &outcome] {
    outcome.stopped = wanted && !wanted();
    return outcome.stopped;
  };
  auto opening = player->openLocalFile(std::move(path), false);
  co_await opening;
  if (superseded()) co_return outcome;
  auto loud = player->setVolume(100);
  co_await loud;
  if (superseded()) co_return outcome;
  auto playing = player->play();
  co_await playing;
  if (superseded()) co_return outcome;
  co_await async::sleep(playFor, clock);
  if (superseded()) co_return outcome;
  auto pausing = player->pause();
  co_await pausing;
  if (superseded()) co_return outcome;
  auto rewinding = player->seek(media::MediaPlayer::Milliseconds(0));
  co_await rewinding;
  if (superseded()) co_return outcome;

  // Nothing follows the capture, so its frame is returned without asking `wanted` again.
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
