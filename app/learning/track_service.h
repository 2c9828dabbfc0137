#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task.h"
#include "platform/http/request.h"

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of learning tracks: the learner's tracks, their details
// and enrolment under "/api/tracks", and the company's tracks, progress
// reports and manager sign-offs under "/api/b2b/tracks". Built once by the
// service locator; makes no request until asked.
//
// Keeps no state: the token is read from the session hub at each call. Every
// request carries "Content-Type" and the bearer token, never the tenant key;
// nothing is sent while signed out. Each request is sent once, on a client of
// its own, with no time limit. Never throws. Both services must outlive the
// tasks returned here.
class TrackService {
 public:
  // A read's outcome: the JSON received (a list or an object, as the
  // operation expects), or none and why, so that a failed request never
  // looks like an empty answer.
  struct Read {
    std::optional<nlohmann::json> json;
    // "status <code>" for a refused request, the error's own text for a
    // failed exchange or reply; empty on success.
    std::string failure;

    bool ok() const { return json.has_value(); }
  };

  TrackService(AuthService& auth, ApiService& api);
  TrackService(const TrackService&) = delete;
  TrackService& operator=(const TrackService&) = delete;

  // Lists: an empty list without a request when signed out.
  async::Task<Read> getMyTracks();
  async::Task<Read> getTrackDetails(std::string trackId);
  // True on 200 or 201.
  async::Task<bool> joinTrack(std::string trackId);
  async::Task<Read> getAdminTracks();
  // `fields` is sent unchanged. The stored track (a JSON object) of a 200 or
  // 201 reply.
  async::Task<Read> createTrack(nlohmann::ordered_json fields);
  async::Task<Read> updateTrack(std::string trackId, nlohmann::ordered_json fields);
  // True on 200 or 204.
  async::Task<bool> deleteTrack(std::string trackId);
  async::Task<Read> getTrackProgressReport(std::string trackId);
  async::Task<Read> fetchPendingSignoffs();
  // The body always holds both "approved" and "notes". True on 200.
  async::Task<bool> submitManagerSignoff(std::string progressId, bool approved, std::string notes);

  // The session hub the calls read the token from.
  AuthService& auth() const { return auth_; }

 private:
  enum class Expect { List, Object };

  http::Request request(std::string method, std::string url) const;
  // Sends `request` and keeps a reply of an accepted status whose JSON is of
  // the expected kind; logs `failure` and the error when anything throws.
  async::Task<Read> read(http::Request request, Expect expect, int accepted, int alsoAccepted, const char* failure);
  // True for an accepted status; logs `failure` and the error when the
  // exchange throws.
  async::Task<bool> confirm(http::Request request, int accepted, int alsoAccepted, const char* failure);

  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
