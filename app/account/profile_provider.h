#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/user_model.h"
#include "app/core/models/video_model.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class ApiService;
class AuthService;
class VideoService;
}  // namespace quorlen::services

namespace quorlen::app {

// The profile on screen (published videos, visited user, follow state) and the
// signed-in learner's assigned and company videos, history, certificates and
// vouchers. Starts empty; everything is dropped when the user or tenant
// changes, and replies of loads started before such a change are ignored.
//
// Reads never throw. A failed read keeps the previous value and sets the
// matching `...Failed()` flag, so that pages can tell a failure from an empty
// list; the next successful read clears it. The user-dependent fields remember
// whom they were read for: a page shows them only for its own user.
class ProfileProvider : public ui::ChangeNotifier {
 public:
  // One watch-history entry: the map as received, with "videoDetails" (when
  // it was a map) decoded.
  struct HistoryEntry {
    nlohmann::json entry;
    std::optional<VideoModel> videoDetails;
  };

  ProfileProvider(services::ApiService& api, services::AuthService& auth, services::VideoService& videos);
  ~ProfileProvider() override;

  // Reloads the profile of `userId` (none: the signed-in user), with the
  // learner's lists when `isB2B` and the profile is the user's own.
  async::Task<void> loadProfile(std::optional<std::string> userId = std::nullopt, bool isB2B = false);
  // Alone, as the shop's pages do when they close; notifies.
  async::Task<void> fetchMyVouchers();
  // Adopts the state the backend answers; nothing changes before it does.
  async::Task<void> toggleFollow(std::string userId);

  bool isLoading() const;

  const std::vector<VideoModel>& userVideos() const;
  // Whose videos userVideos() holds (none before the first read).
  const std::optional<std::string>& userVideosUserId() const;
  bool userVideosFailed() const;

  const std::optional<UserModel>& visitedUser() const;
  bool visitedUserFailed() const;
  bool isFollowing() const;
  // Whose follow state isFollowing() is (none before the first read).
  const std::optional<std::string>& followUserId() const;

  const std::vector<VideoModel>& assignedVideos() const;
  bool assignedVideosFailed() const;
  const std::vector<VideoModel>& companyVideos() const;
  bool companyVideosFailed() const;
  const std::vector<HistoryEntry>& userHistory() const;
  bool userHistoryFailed() const;
  // As received: "tagName", "certificateHash", "issueDate", "createdAt", "_id".
  const nlohmann::json& certificates() const;
  bool certificatesFailed() const;
  const nlohmann::json& myVouchers() const;
  bool myVouchersFailed() const;

 private:
  struct State;

  services::ApiService& api_;
  services::AuthService& auth_;
  services::VideoService& videos_;
  std::unique_ptr<State> state_;
};

}  // namespace quorlen::app
