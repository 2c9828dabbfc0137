#pragma once

namespace quorlen::services {

class AuthService;
class ApiService;

// The backend client of learning tracks: the learner's tracks, their videos and
// progress. Built once by the service locator; makes no request until asked.
class TrackService {
 public:
  TrackService(AuthService& auth, ApiService& api);
  TrackService(const TrackService&) = delete;
  TrackService& operator=(const TrackService&) = delete;

 private:
  AuthService& auth_;
  ApiService& api_;
};

}  // namespace quorlen::services
