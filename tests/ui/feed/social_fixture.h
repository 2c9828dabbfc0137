#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "app/feed/video_social_actions.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {

// The social side of one video page, on a page of its own above a home
// page, against the test backend's demo accounts.
class SocialTest : public PlayerItemTest {
 protected:
  static constexpr const char* kModerator = "marcos@quorlen.demo";  // social-mgr
  // Adds the demo catalogue (videos, likes, comments) and the social routes.
  SocialTest();
  ~SocialTest() override;

  // Opens a page for `video` and the actions it hosts.
  VideoSocialActions& open(const VideoModel& video);
  // Takes the page off the stack (it lives on until the next idle).
  void leavePage();

  // The snack bar's text, empty when none shows.
  std::string snack() const;
  size_t requestsTo(const std::string& method, const std::string& path) const;
  // A video of `creatorId` (named `creatorName`) with `changes` merged in.
  static VideoModel videoBy(const std::string& creatorId, const std::string& creatorName,
                            const nlohmann::json& changes = nlohmann::json::object());

  // The widgets the actions were given, kept until the fixture ends.
  std::vector<std::unique_ptr<Gtk::Box>> hosts;
  std::unique_ptr<VideoSocialActions> actions;
  std::vector<std::pair<bool, std::int64_t>> likeChanges;
  int commentsAdded = 0;
  int pulses = 0;
};

}  // namespace quorlen::app
