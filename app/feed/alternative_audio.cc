/*
 * Swaps a video's sound between its own track and a second player. Each switch takes a new
 * generation number and runs as a chain of awaited player steps; after each step it compares that
 * number with generation_ and stops if a newer switch exists. mode_ is written after the last
 * step, and the main player's events read it: onPosition() corrects drift and ducks, onPlaying()
 * resumes the second player.
 */
#include "app/feed/alternative_audio.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <glib.h>

namespace quorlen::app {
namespace {

// Lowers ASCII letters only, whatever the locale: "PT-BR" and "pt-BR" both become "pt-br", and
// other bytes stay as they are.
std::string audioLangKey(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower;
}

// Counts one switch under way for as long as its coroutine runs, however it
// ends (done, overtaken, failed or destroyed).
class SwitchUnderWay {
 public:
  explicit SwitchUnderWay(int& count) : count_(count) { ++count_; }
  ~SwitchUnderWay() { --count_; }
  SwitchUnderWay(const SwitchUnderWay&) = delete;
  SwitchUnderWay& operator=(const SwitchUnderWay&) = delete;

 private:
  int& count_;
};

}  // namespace

AlternativeAudio::AlternativeAudio(std::shared_ptr<media::MediaPlayer> main, PlayerMaker makePlayer,
                                   std::function<void()> changed)
    : main_(std::move(main)), makePlayer_(std::move(makePlayer)), changed_(std::move(changed)) {}

AlternativeAudio::~AlternativeAudio() {
  // Pending switches are cancelled first, so that none goes on with a player being disposed.
  tasks_.cancelAll();
  if (second_) {
    async::detach(second_->pause());
    second_->dispose();
  }
}

async::Task<void> AlternativeAudio::switchToTranslatedAudio(VideoModel video, std::string code) {
  const std::string wanted = audioLangKey(code);
  const VideoTranslation* found = nullptr;
  for (const VideoTranslation& translation : video.translations()) {
    if (audioLangKey(translation.lang()) == wanted) {
      found = &translation;
      break;
    }
  }
  // This failure comes before ++generation_, so an unknown language does not stop a switch already
  // under way.
  if (!found) throw std::invalid_argument("Translation not found");
  async::Task<void> switching = switchTo(found->audioUrl(), wanted, 0, ++generation_);
  co_await switching;
}

async::Task<void> AlternativeAudio::switchToAudioDescription(VideoModel video) {
  const std::string url = video.audioDescriptionUrl().value_or("");
  if (url.empty()) co_return;
  async::Task<void> switching = switchTo(url, kDescription, 20, ++generation_);
  co_await switching;
}

async::Task<void> AlternativeAudio::switchTo(std::string url, std::string mode, double mainVolume,
                                             std::uint64_t generation) {
  // Held here: a later switch may not replace the player, but the page may
  // let this object go while a step is pending.
  SwitchUnderWay underWay(switching_);
  std::shared_ptr<media::MediaPlayer> main = main_;
  if (!second_) second_ = makePlayer_();
  std::shared_ptr<media::MediaPlayer> player = second_;
  auto overtaken = [this, generation] { return generation != generation_; };
  try {
    async::Task<void> opening = player->open(url, false);
    co_await opening;
  } catch (...) {
    // A later switch replaced this source: its failure is not this choice's.
    if (overtaken()) co_return;
    throw;
  }
  if (overtaken()) co_return;
  // The position is read after the open, so the time spent opening does not become lag.
  async::Task<void> seeking = player->seek(main->position());
  co_await seeking;
  if (overtaken()) co_return;
  async::Task<void> secondVolume = player->setVolume(100);
  co_await secondVolume;
  if (overtaken()) co_return;
  async::Task<void> mainVolumeSet = main->setVolume(mainVolume);
  co_await mainVolumeSet;
  if (overtaken()) co_return;
  // Checked this late because the main player may have started or paused during the steps above,
  // and onPlaying() ignores a start while mode_ is empty.
  if (main->playing()) {
    async::Task<void> playing = player->play();
    co_await playing;
    if (overtaken()) co_return;
  }
  mode_ = std::move(mode);
  if (changed_) changed_();
}

async::Task<void> AlternativeAudio::switchToOriginalAudio() {
  // Raised before the first wait, so a dub still opening is overtaken even though its player is
  // paused, not disposed.
  const std::uint64_t generation = ++generation_;
  SwitchUnderWay underWay(switching_);
  std::shared_ptr<media::MediaPlayer> main = main_;
  if (std::shared_ptr<media::MediaPlayer> player = second_) {
    async::Task<void> pausing = player->pause();
    co_await pausing;
    if (generation != generation_) co_return;
  }
  async::Task<void> volume = main->setVolume(100);
  co_await volume;
  if (generation != generation_) co_return;
  mode_.reset();
  if (changed_) changed_();
}

void AlternativeAudio::choose(const VideoModel& video, std::optional<std::string> mode) {
  if (!mode) {
    tasks_.spawn(switchToOriginalAudio());
  } else if (*mode == kDescription) {
    tasks_.spawn(switchToAudioDescription(video));
  } else {
    tasks_.spawn(switchToTranslatedAudio(video, *mode));
  }
}

void AlternativeAudio::onPosition(Milliseconds mainPosition) {
  if (!second_ || !mode_) return;
  const Milliseconds drift = mainPosition - second_->position();
  // With the main player at 10000 ms, a second one at 9400 is 600 off and is sought to 10000; one
  // at 9500 is exactly 500 off and is left alone.
  if (std::abs(drift.count()) > kDriftTolerance.count()) async::detach(second_->seek(mainPosition));
  if (*mode_ != kDescription || switching_ > 0) return;
  // Of every eight seconds, the description leads for three.
  const bool speaking = (std::max<std::int64_t>(mainPosition.count(), 0) / 1000) % 8 <= 2;
  // At 17500 ms, 17 % 8 is 1, so the description leads: main 20, second 100. At 19000 ms, 19 % 8
  // is 3 and the volumes swap.
  async::detach(main_->setVolume(speaking ? 20 : 100));
  async::detach(second_->setVolume(speaking ? 100 : 20));
}

void AlternativeAudio::onPlaying(bool playing) {
  if (!second_) return;
  if (!playing) {
    async::detach(second_->pause());
  } else if (mode_) {
    // Without a mode the second player stays paused, or the last dub would sound over the original
    // track.
    async::detach(second_->play());
  }
}

void AlternativeAudio::pause() {
  if (second_) async::detach(second_->pause());
}

}  // namespace quorlen::app
