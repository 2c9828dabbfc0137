#include "app/account/profile_provider.h"

namespace quorlen::app {

struct ProfileProvider::State {
  bool isLoading = false;
  std::vector<VideoModel> userVideos;
  std::optional<std::string> userVideosUserId;
  bool userVideosFailed = false;
  std::optional<UserModel> visitedUser;
  bool visitedUserFailed = false;
  bool isFollowing = false;
  std::optional<std::string> followUserId;
  std::vector<VideoModel> assignedVideos;
  bool assignedVideosFailed = false;
  std::vector<VideoModel> companyVideos;
  bool companyVideosFailed = false;
  std::vector<HistoryEntry> userHistory;
  bool userHistoryFailed = false;
  nlohmann::json certificates = nlohmann::json::array();
  bool certificatesFailed = false;
  nlohmann::json myVouchers = nlohmann::json::array();
  bool myVouchersFailed = false;
};

ProfileProvider::ProfileProvider(services::ApiService& api, services::AuthService& auth, services::VideoService& videos)
    : api_(api), auth_(auth), videos_(videos), state_(std::make_unique<State>()) {}

ProfileProvider::~ProfileProvider() = default;

async::Task<void> ProfileProvider::loadProfile(std::optional<std::string>, bool) { co_return; }
async::Task<void> ProfileProvider::fetchMyVouchers() { co_return; }
async::Task<void> ProfileProvider::toggleFollow(std::string) { co_return; }

bool ProfileProvider::isLoading() const { return state_->isLoading; }
const std::vector<VideoModel>& ProfileProvider::userVideos() const { return state_->userVideos; }
const std::optional<std::string>& ProfileProvider::userVideosUserId() const { return state_->userVideosUserId; }
bool ProfileProvider::userVideosFailed() const { return state_->userVideosFailed; }
const std::optional<UserModel>& ProfileProvider::visitedUser() const { return state_->visitedUser; }
bool ProfileProvider::visitedUserFailed() const { return state_->visitedUserFailed; }
bool ProfileProvider::isFollowing() const { return state_->isFollowing; }
const std::optional<std::string>& ProfileProvider::followUserId() const { return state_->followUserId; }
const std::vector<VideoModel>& ProfileProvider::assignedVideos() const { return state_->assignedVideos; }
bool ProfileProvider::assignedVideosFailed() const { return state_->assignedVideosFailed; }
const std::vector<VideoModel>& ProfileProvider::companyVideos() const { return state_->companyVideos; }
bool ProfileProvider::companyVideosFailed() const { return state_->companyVideosFailed; }
const std::vector<ProfileProvider::HistoryEntry>& ProfileProvider::userHistory() const { return state_->userHistory; }
bool ProfileProvider::userHistoryFailed() const { return state_->userHistoryFailed; }
const nlohmann::json& ProfileProvider::certificates() const { return state_->certificates; }
bool ProfileProvider::certificatesFailed() const { return state_->certificatesFailed; }
const nlohmann::json& ProfileProvider::myVouchers() const { return state_->myVouchers; }
bool ProfileProvider::myVouchersFailed() const { return state_->myVouchersFailed; }

}  // namespace quorlen::app
