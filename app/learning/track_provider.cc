#include "app/learning/track_provider.h"

namespace quorlen::app {

// Placeholder state until the track operations are built.
struct TrackProvider::State {
  std::vector<TrackModel> myTracks;
  std::optional<TrackModel> currentTrack;
  std::vector<TrackModel> adminTracks;
  std::map<std::string, std::vector<nlohmann::json>> progressReports;
  std::vector<nlohmann::json> pendingSignoffs;
  std::string error;
};

TrackProvider::TrackProvider(services::TrackService& tracks) : tracks_(tracks), state_(std::make_unique<State>()) {}
TrackProvider::~TrackProvider() = default;

async::Task<void> TrackProvider::fetchMyTracks() { co_return; }
async::Task<void> TrackProvider::fetchTrackDetails(std::string) { co_return; }
async::Task<bool> TrackProvider::joinTrack(std::string) { co_return false; }
async::Task<void> TrackProvider::fetchAdminTracks() { co_return; }
async::Task<bool> TrackProvider::createTrack(nlohmann::json) { co_return false; }
async::Task<bool> TrackProvider::updateTrack(std::string, nlohmann::json) { co_return false; }
async::Task<bool> TrackProvider::deleteTrack(std::string) { co_return false; }
async::Task<void> TrackProvider::fetchTrackProgressReport(std::string) { co_return; }
std::vector<nlohmann::json> TrackProvider::getProgressReport(const std::string& trackId) const {
  auto it = state_->progressReports.find(trackId);
  return it == state_->progressReports.end() ? std::vector<nlohmann::json>{} : it->second;
}
async::Task<void> TrackProvider::fetchPendingSignoffs() { co_return; }
async::Task<bool> TrackProvider::submitManagerSignoff(std::string, bool, std::string) { co_return false; }

const std::vector<TrackModel>& TrackProvider::myTracks() const { return state_->myTracks; }
bool TrackProvider::myTracksFailed() const { return false; }
const std::optional<TrackModel>& TrackProvider::currentTrack() const { return state_->currentTrack; }
const std::vector<TrackModel>& TrackProvider::adminTracks() const { return state_->adminTracks; }
bool TrackProvider::adminTracksFailed() const { return false; }
const std::map<std::string, std::vector<nlohmann::json>>& TrackProvider::progressReports() const {
  return state_->progressReports;
}
const std::vector<nlohmann::json>& TrackProvider::pendingSignoffs() const { return state_->pendingSignoffs; }
bool TrackProvider::pendingSignoffsFailed() const { return false; }
bool TrackProvider::isLoading() const { return false; }
const std::string& TrackProvider::error() const { return state_->error; }

}  // namespace quorlen::app
