#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/track_model.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class TrackService;
}

namespace quorlen::app {

// Learning tracks on screen, for the learner's pages and the console: the
// learner's tracks, the track a timeline shows, the company's tracks, their
// progress reports and the sign-offs awaiting a manager. Starts empty and
// requests nothing until a screen asks; everything is dropped when the user or
// tenant changes, and replies of operations started before such a change are
// ignored.
//
// Operations with a loading cycle share one loading flag and one error text
// (Portuguese, shown as is): each clears the error when it starts, and the
// first to finish clears the flag. They are not serialised; the reply that
// arrives last decides a list. A failed load keeps the previous list, sets the
// error and the list's `...Failed()` flag, so that pages never show a failure
// as an empty list.
class TrackProvider : public ui::ChangeNotifier {
 public:
  explicit TrackProvider(services::TrackService& tracks);
  ~TrackProvider() override;

  async::Task<void> fetchMyTracks();
  // Until the reply arrives, currentTrack() may still be the track shown
  // before; a failed read leaves it as it was. Only the track asked for last
  // is kept: a late reply for another track changes nothing.
  async::Task<void> fetchTrackDetails(std::string trackId);
  // True when the backend accepted the enrolment; then reloads the learner's
  // tracks, and the details when currentTrack() is the joined track.
  async::Task<bool> joinTrack(std::string trackId);

  async::Task<void> fetchAdminTracks();
  // `fields` is sent as given; on success the company's tracks reload.
  async::Task<bool> createTrack(nlohmann::ordered_json fields);
  async::Task<bool> updateTrack(std::string trackId, nlohmann::ordered_json fields);
  async::Task<bool> deleteTrack(std::string trackId);
  // No loading cycle: stores the rows under the track and notifies.
  async::Task<void> fetchTrackProgressReport(std::string trackId);
  // The rows last fetched for the track, or none.
  std::vector<nlohmann::json> getProgressReport(const std::string& trackId) const;
  async::Task<void> fetchPendingSignoffs();
  async::Task<bool> submitManagerSignoff(std::string progressId, bool approved, std::string notes);

  const std::vector<TrackModel>& myTracks() const;
  bool myTracksFailed() const;
  const std::optional<TrackModel>& currentTrack() const;
  const std::vector<TrackModel>& adminTracks() const;
  bool adminTracksFailed() const;
  const std::map<std::string, std::vector<nlohmann::json>>& progressReports() const;
  // Progress records as received ("_id", "userId", "trackId").
  const std::vector<nlohmann::json>& pendingSignoffs() const;
  bool pendingSignoffsFailed() const;
  bool isLoading() const;
  // Empty when the last operation with a loading cycle did not fail.
  const std::string& error() const;

 private:
  struct State;
  enum class AdminChange { Create, Update, Delete };

  // Reads the details; stores them (or the failure) only while `trackId` is
  // the track asked for last.
  async::Task<void> loadTrackDetails(std::string trackId);
  async::Task<bool> changeAdminTrack(AdminChange change, std::string trackId, nlohmann::ordered_json fields);

  services::TrackService& tracks_;
  std::unique_ptr<State> state_;
};

}  // namespace quorlen::app
