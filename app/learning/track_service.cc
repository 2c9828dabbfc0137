/*
 * Turns each learning-track operation into one HTTP exchange and folds the outcome into a value, a
 * Read or a bool. An operation first checks the sign-in state, then builds its request with
 * request(), then hands it to read() when the reply's JSON matters or to confirm() when the status
 * alone decides. Those two helpers hold the wait for the reply and the catch around it, so an
 * operation chooses just the URL, the accepted statuses and the log prefix. Operations that
 * serialise a body guard that step themselves, because it runs before a helper is entered.
 */
#include "app/learning/track_service.h"

#include <exception>
#include <utility>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using nlohmann::json;

constexpr const char* kTrackCallSignedOut = "not signed in";

// Signed-out answer of the list reads. It counts as ok() with an empty array, whereas details,
// create and update return no JSON and kTrackCallSignedOut, so a caller cannot tell a signed-out
// list from an empty one.
TrackService::Read emptyTrackList() { return TrackService::Read{json::array(), {}}; }

}  // namespace

TrackService::TrackService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

http::Request TrackService::request(std::string method, std::string url) const {
  http::Request request(std::move(method), std::move(url));
  request.headers = api_.getHeaders(auth_.getToken());
  return request;
}

// A caller with a single accepted status passes it twice, as in 200, 200. `failure` is kept as a
// plain pointer across the wait, so it must point to text that outlives the task, such as a string
// literal.
async::Task<TrackService::Read> TrackService::read(http::Request request, Expect expect, int accepted, int alsoAccepted,
                                                   const char* failure) {
  try {
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // A refused status is returned but not logged: a 404 becomes "status 404" with no JSON.
    if (reply.status() != accepted && reply.status() != alsoAccepted) {
      co_return Read{std::nullopt, "status " + std::to_string(reply.status())};
    }
    // Parsing stays inside the try, so an exception from it ends as a failed Read, just as a
    // broken connection does.
    co_return Read{expect == Expect::List ? reply.jsonList() : reply.jsonObject(), {}};
  } catch (const std::exception& e) {
    log::error(std::string(failure) + e.what());
    co_return Read{std::nullopt, e.what()};
  }
}

async::Task<bool> TrackService::confirm(http::Request request, int accepted, int alsoAccepted, const char* failure) {
  try {
    http::Client client;
    http::Response reply = co_await client.send(std::move(request));
    // The body is not looked at, so an accepted reply without JSON still counts as success. A
    // refused status gives false without a log line.
    co_return reply.status() == accepted || reply.status() == alsoAccepted;
  } catch (const std::exception& e) {
    log::error(std::string(failure) + e.what());
  }
  co_return false;
}

async::Task<TrackService::Read> TrackService::getMyTracks() {
  if (!auth_.isAuthenticated()) co_return emptyTrackList();
  http::Request mine = request("GET", api_.myTracksUrl());
  co_return co_await read(std::move(mine), Expect::List, 200, 200, "Error fetching my tracks: ");
}

async::Task<TrackService::Read> TrackService::getTrackDetails(std::string trackId) {
  if (!auth_.isAuthenticated()) co_return Read{std::nullopt, kTrackCallSignedOut};
  http::Request details = request("GET", api_.trackDetailsUrl(trackId));
  co_return co_await read(std::move(details), Expect::Object, 200, 200, "Error fetching track details: ");
}

async::Task<bool> TrackService::joinTrack(std::string trackId) {
  if (!auth_.isAuthenticated()) co_return false;
  http::Request join = request("POST", api_.joinTrackUrl(trackId));
  co_return co_await confirm(std::move(join), 200, 201, "Error joining track: ");
}

async::Task<TrackService::Read> TrackService::getAdminTracks() {
  if (!auth_.isAuthenticated()) co_return emptyTrackList();
  http::Request company = request("GET", api_.b2bTracksUrl());
  co_return co_await read(std::move(company), Expect::List, 200, 200, "Error fetching admin tracks: ");
}

async::Task<TrackService::Read> TrackService::createTrack(nlohmann::ordered_json fields) {
  if (!auth_.isAuthenticated()) co_return Read{std::nullopt, kTrackCallSignedOut};
  constexpr const char* failure = "Error creating track: ";
  http::Request create = request("POST", api_.b2bTracksUrl());
  // dump() throws on a string that is not valid UTF-8. The catch in read() cannot see that, since
  // read() has not been called yet, so the error is logged and returned here and nothing is sent.
  try {
    create.setBody(fields.dump());
  } catch (const std::exception& e) {
    log::error(std::string(failure) + e.what());
    co_return Read{std::nullopt, e.what()};
  }
  // Some deployments answer a stored track with 200: it is stored all the same.
  co_return co_await read(std::move(create), Expect::Object, 201, 200, failure);
}

async::Task<TrackService::Read> TrackService::updateTrack(std::string trackId, nlohmann::ordered_json fields) {
  if (!auth_.isAuthenticated()) co_return Read{std::nullopt, kTrackCallSignedOut};
  constexpr const char* failure = "Error updating track: ";
  http::Request update = request("PUT", http::Url(api_.b2bTracksUrl()).segment(trackId).str());
  try {
    update.setBody(fields.dump());
  } catch (const std::exception& e) {
    log::error(std::string(failure) + e.what());
    co_return Read{std::nullopt, e.what()};
  }
  co_return co_await read(std::move(update), Expect::Object, 200, 200, failure);
}

async::Task<bool> TrackService::deleteTrack(std::string trackId) {
  if (!auth_.isAuthenticated()) co_return false;
  http::Request remove = request("DELETE", http::Url(api_.b2bTracksUrl()).segment(trackId).str());
  // A 204 reply has no body, so this goes through confirm(); read() would try to get JSON out of
  // it.
  co_return co_await confirm(std::move(remove), 200, 204, "Error deleting track: ");
}

async::Task<TrackService::Read> TrackService::getTrackProgressReport(std::string trackId) {
  if (!auth_.isAuthenticated()) co_return emptyTrackList();
  http::Request report = request("GET", api_.trackProgressReportUrl(trackId));
  co_return co_await read(std::move(report), Expect::List, 200, 200, "Error fetching track progress report: ");
}

async::Task<TrackService::Read> TrackService::fetchPendingSignoffs() {
  if (!auth_.isAuthenticated()) co_return emptyTrackList();
  http::Request pending = request("GET", http::Url(api_.b2bTracksUrl()).path("/pending-signoffs").str());
  co_return co_await read(std::move(pending), Expect::List, 200, 200, "Error fetching pending signoffs: ");
}

async::Task<bool> TrackService::submitManagerSignoff(std::string progressId, bool approved, std::string notes) {
  if (!auth_.isAuthenticated()) co_return false;
  http::Request signoff =
      request("POST", http::Url(api_.b2bTracksUrl()).path("/progress").segment(progressId).path("/signoff").str());
  constexpr const char* failure = "Error submitting manager signoff: ";
  // Guarded apart from the exchange, as in createTrack(): if the body cannot be built, the result
  // is false and no request leaves.
  try {
    nlohmann::ordered_json body;
    body["approved"] = approved;
    body["notes"] = std::move(notes);
    signoff.setJson(std::move(body));
  } catch (const std::exception& e) {
    log::error(std::string(failure) + e.what());
    co_return false;
  }
  co_return co_await confirm(std::move(signoff), 200, 200, failure);
}

}  // namespace quorlen::services
