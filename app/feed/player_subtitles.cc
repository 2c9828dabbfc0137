/*
 * Turns a subtitle choice into parsed cues and keeps the text for the current playback position. A
 * choice goes through choose() to one of the two public loads, which take a new generation number
 * and pass it to load(); that fetches the file, checks the number again and lets install() swap
 * the state. clear() raises the same counter, so a download still on its way cannot bring back
 * subtitles that were turned off. updatePosition() works on the installed cues alone.
 */
#include "app/feed/player_subtitles.h"

#include <stdexcept>

#include <glib.h>

#include "app/core/notifications/accessibility_service.h"
#include "app/feed/web_vtt_parser.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

// Lowers A to Z only and ignores the locale, so "PT-BR" and "pt-br" give the same key under any
// locale.
std::string subtitleLangKey(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower;
}

}  // namespace

PlayerSubtitles::PlayerSubtitles(AccessibilityService& service, std::function<void()> changed)
    : service_(service), changed_(std::move(changed)) {}

async::Task<void> PlayerSubtitles::loadSubtitles(VideoModel video, std::string code) {
  const std::string wanted = subtitleLangKey(code);
  const VideoTranslation* found = nullptr;
  for (const VideoTranslation& translation : video.translations()) {
    if (subtitleLangKey(translation.lang()) == wanted) {
      found = &translation;
      break;
    }
  }
  // The counter is still untouched here, so a load already on its way may still install its cues.
  if (!found) throw std::invalid_argument("Translation not found");
  async::Task<void> loading = load(found->subtitlesUrl(), wanted, false, ++generation_);
  co_await loading;
}

async::Task<void> PlayerSubtitles::loadDescriptiveSubtitles(VideoModel video) {
  const std::string url = video.descriptiveSubtitlesUrl().value_or("");
  // Returns without raising the generation: an earlier load goes on and the shown track stays.
  if (url.empty()) co_return;
  async::Task<void> loading = load(url, kDescriptive, true, ++generation_);
  co_await loading;
}

async::Task<void> PlayerSubtitles::load(std::string url, std::string mode, bool descriptive, std::uint64_t generation) {
  async::Task<std::optional<std::string>> fetching =
      descriptive ? service_.loadDescriptiveSubtitles(url) : service_.loadSubtitles(url);
  std::optional<std::string> text = co_await fetching;
  // Choosing "en" (generation 1) and then "de" (2) makes the "en" reply find 1 != 2 and stop here.
  if (generation != generation_ || !text) co_return;
  try {
    install(std::move(mode), WebVttParser::parse(*text));
  } catch (const WebVttParser::Error& error) {
    log::error(std::string(descriptive ? "Error loading sdh subtitles: " : "Error loading subtitles: ") + error.what());
  }
}

void PlayerSubtitles::install(std::string mode, std::vector<SubtitleCue> cues) {
  mode_ = std::move(mode);
  cues_ = std::move(cues);
  // The old text belonged to the replaced cues; the next updatePosition() fills it from the new
  // ones.
  cueText_.clear();
  if (changed_) changed_();
}

void PlayerSubtitles::clear() {
  ++generation_;
  mode_.reset();
  cues_.clear();
  cueText_.clear();
  if (changed_) changed_();
}

void PlayerSubtitles::choose(const VideoModel& video, std::optional<std::string> mode) {
  if (!mode) {
    clear();
  } else if (*mode == kDescriptive) {
    tasks_.spawn(loadDescriptiveSubtitles(video));
  } else {
    tasks_.spawn(loadSubtitles(video, *mode));
  }
}

bool PlayerSubtitles::updatePosition(Milliseconds position) {
  // Without a mode or a matching cue the text is empty, so the end of a cue also counts as a
  // change and returns true once.
  const SubtitleCue* cue = mode_ ? WebVttParser::cueAt(cues_, position) : nullptr;
  static const std::string kNoText;
  const std::string& text = cue ? cue->text() : kNoText;
  if (text == cueText_) return false;
  cueText_ = text;
  return true;
}

}  // namespace quorlen::app
