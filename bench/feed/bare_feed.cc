/*
 * Keeps players for the current clip and its direct neighbours. Each move drops the pages outside
 * that range, opens the missing ones, then pauses all but the current page and shows it. The
 * constructor makes the first move, to clip 0, and later moves go forward by one. The wait
 * compares the player's frame count with the one noted when the page was shown.
 */
#include "bench/feed/bare_feed.h"

#include <algorithm>

#include "bench/media/bench_runs.h"

namespace quorlen::bench {

BareFeed::BareFeed(std::vector<std::string> clips) : clips_(std::move(clips)) {
  window_.set_default_size(640, 360);
  window_.add(stack_);
  window_.show_all();
  moveTo(0);
}

BareFeed::~BareFeed() {
  // The stack lets go of each area while its player still exists.
  for (Page& page : kept_) stack_.remove(page.player->area());
  kept_.clear();
}

bool BareFeed::next() {
  if (current_ + 1 >= static_cast<int>(clips_.size())) return false;
  moveTo(current_ + 1);
  return true;
}

void BareFeed::moveTo(int index) {
  // At index 5 of 120 clips the range is 4 to 6; at index 0 it is 0 to 1.
  const int from = std::max(0, index - 1);
  const int to = std::min(static_cast<int>(clips_.size()) - 1, index + 1);
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->index < from || it->index > to) {
      // Unrealizing frees the render context, then the core goes.
      stack_.remove(it->player->area());
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = from; i <= to; ++i) {
    if (std::any_of(kept_.begin(), kept_.end(), [&](const Page& p) { return p.index == i; })) continue;
    auto player = std::make_unique<BareMpv>();
    stack_.add(player->area());
    player->area().show();
    player->open(clips_[static_cast<std::size_t>(i)]);
    kept_.push_back(Page{i, std::move(player)});
  }
  current_ = index;
  for (Page& page : kept_) {
    page.player->setPaused(page.index != index);
    if (page.index == index) {
      framesWhenShown_ = page.player->frames();
      stack_.set_visible_child(page.player->area());
    }
  }
}

bool BareFeed::waitForFirstFrame() {
  for (Page& page : kept_) {
    if (page.index != current_) continue;
    BareMpv& player = *page.player;
    return pumpUntil([&] { return player.frames() > framesWhenShown_; }, std::chrono::seconds(30));
  }
  return false;
}

}  // namespace quorlen::bench
