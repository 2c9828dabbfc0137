#include "app/feed/video_feed_screen.h"

#include <gtest/gtest.h>

#include "app/account/profile_screen.h"
#include "platform/ui/navigation/navigator.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

class VideoFeedScreenTest : public PlayerItemTest {};

TEST_F(VideoFeedScreenTest, ProfileFeedButtonOpensTheFirstVideoOfTheFeed) {
  signIn();
  nlohmann::ordered_json first = {
      {"public_id", "first"}, {"url", "https://media.example.test/first.mp4"}, {"titulo", "Primeiro"}};
  nlohmann::ordered_json second = {{"public_id", "second"}, {"url", "https://media.example.test/second.mp4"}};
  backend.on("GET", "/videos", Reply::json(200, nlohmann::ordered_json::array({first, second})));
  ui::Navigator& navigator = shell->navigator();
  navigator.push(std::make_unique<ProfileScreen>(config(false)));
  auto* profile = dynamic_cast<ProfileScreen*>(&navigator.top()->page());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->feedButton().get_accessible()->get_name(), "Feed");
  profile->feedButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<VideoFeedScreen*>(&navigator.top()->page()) != nullptr; }));
  EXPECT_EQ(navigator.depth(), 2u) << "the feed replaces the profile";
  auto& feed = static_cast<VideoFeedScreen&>(navigator.top()->page());
  ASSERT_TRUE(test::pumpUntil([&] { return feed.item() && feed.item()->isInitialized(); })) << logs.joined();
  EXPECT_EQ(feed.item()->video().id(), "first");
  EXPECT_TRUE(feed.item()->isActive());
  EXPECT_FALSE(feed.item()->showIntro());
  ASSERT_FALSE(players->created().empty());
  EXPECT_TRUE(players->created().back()->playing());
}

}  // namespace
}  // namespace quorlen::app
