/*
 * Builds the requests behind watch history, video lists, quizzes and video administration, and
 * turns each reply into JSON, a yes/no or a text to show. Token and tenant key are read from the
 * auth service whenever headers are built, and requests leave through one sender that uses the
 * caller's HTTP client or a temporary one. Failure is reported in different ways: reads log it and
 * return no value, edits return an error text where no value means success, and deletions return
 * false. Recording history, saving a new video, checking a title and committing a batch can also
 * throw, so their callers need a handler.
 */
#include "app/core/services/video_service.h"

#include <stdexcept>

#include "app/core/models/json_reader.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/error.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using app::JsonReader;
using nlohmann::json;
using nlohmann::ordered_json;

// Returned by the quiz, details and access edits before a request is built, so a signed-out edit
// never reaches the network.
constexpr const char* kSignedOut = "Não autenticado.";
// sendUpdate gives this for every exception it catches, which includes a refusal whose body cannot
// be read as well as a lost connection.
constexpr const char* kConnectionError = "Erro de conexão.";

constexpr const char* kTitleUnchecked = "Não foi possível verificar o título. Tente novamente.";

// The prefix and the exception text are joined as they are, so callers end the prefix with ": ".
void logFailure(const std::string& prefix, const std::exception& e) { log::error(prefix + e.what()); }

// The "error" text of a refusal, or `fallback` when it has none. A reply that
// is not a JSON object, or a non-text "error", is a failure of the call.
std::string errorText(const http::Response& reply, const char* fallback) {
  json data = reply.json();
  return JsonReader(data).optionalText("error").value_or(fallback);
}

// Any other 2xx, such as 204, counts as not saved here; commitBatchUpload accepts the whole 2xx
// range instead.
bool savedStatus(int status) { return status == 200 || status == 201; }

// Failures after which the record may still be sent later: nothing came back.
bool gotNoReply(http::Error::Kind kind) {
  // registerHistory rethrows exactly these kinds. Adding one here makes its callers receive an
  // exception where they now get no value.
  return kind == http::Error::Kind::Network || kind == http::Error::Kind::Timeout ||
         kind == http::Error::Kind::Cancelled;
}

// An absent text becomes JSON null, so the key stays in the body. An empty but present text is
// sent as "", which is a different value.
ordered_json textOrNull(const std::optional<std::string>& text) { return text ? ordered_json(*text) : ordered_json(); }

}  // namespace

VideoService::VideoService(AuthService& auth, ApiService& api) : auth_(auth), api_(api) {}

// An empty tenant key is handed on as no key at all, so getHeaders never receives an empty string
// for it. Calling this per request means a token or tenant changed between two calls is picked up
// by the second.
http::Headers VideoService::headers(bool withTenantKey) const {
  std::optional<std::string> apiKey;
  if (withTenantKey && !auth_.currentApiKey().empty()) apiKey = auth_.currentApiKey();
  return api_.getHeaders(auth_.getToken(), std::move(apiKey));
}

// A non-null client is borrowed and must stay alive until the task finishes.
async::Task<http::Response> VideoService::send(http::Request request, http::Client* client) {
  if (client) co_return co_await client->send(std::move(request));
  // The temporary client lives in the coroutine frame. Awaiting here, instead of handing out the
  // inner task, keeps it alive until the reply has arrived.
  http::Client own;
  co_return co_await own.send(std::move(request));
}

// `failure` is kept as a bare pointer across the suspension, so pass a string literal or something
// that outlives the task. A status other than 200 gives no value without a log line; only
// exceptions are logged.
async::Task<std::optional<json>> VideoService::fetchObject(http::Request request, const char* failure) {
  try {
    http::Response reply = co_await send(std::move(request), nullptr);
    // The body is read inside the try, so an exception from parsing ends as a logged failure and
    // not as an exception for the caller.
    if (reply.status() == 200) co_return reply.jsonObject();
  } catch (const std::exception& e) {
    logFailure(failure, e);
  }
  co_return std::nullopt;
}

// The result is inverted compared with the fetches: no value means the edit was accepted, a text
// means it failed. For example, a 403 with {"error":"X"} returns "X", while a 403 with {} returns
// `refused`.
async::Task<std::optional<std::string>> VideoService::sendUpdate(http::Request request, const char* refused,
                                                                 const char* failure) {
  try {
    http::Response reply = co_await send(std::move(request), nullptr);
    if (reply.status() == 200) co_return std::nullopt;
    // If errorText throws on an unreadable body, the handler below turns that into
    // kConnectionError.
    co_return errorText(reply, refused);
  } catch (const std::exception& e) {
    logFailure(failure, e);
  }
  co_return kConnectionError;
}

// ---- Learner side ------------------------------------------------------------

async::Task<std::optional<json>> VideoService::fetchList(std::string url, bool withTenantKey, const char* failure,
                                                         http::Client* client) {
  // Signed out yields an empty list, not a missing one, so the read methods report no value only
  // when a request was tried and failed.
  if (!auth_.isAuthenticated()) co_return json::array();
  try {
    http::Request request("GET", std::move(url));
    request.headers = headers(withTenantKey);
    http::Response reply = co_await send(std::move(request), client);
    // Any other status falls through to the final return and leaves no log line.
    if (reply.status() == 200) co_return reply.jsonList();
  } catch (const std::exception& e) {
    logFailure(failure, e);
  }
  co_return std::nullopt;
}

std::string VideoService::assignedVideosUrl() const {
  return http::Url(api_.videosUrl()).query("filter", "assigned").str();
}

async::Task<std::optional<json>> VideoService::readUserHistory(std::string userId, http::Client* client) {
  std::string url = api_.userHistoryUrl(userId);
  // History is requested without the tenant key, unlike the company and assigned lists below.
  co_return co_await fetchList(std::move(url), false, "Error fetching user history: ", client);
}

async::Task<std::optional<json>> VideoService::readCompanyVideos(http::Client* client) {
  std::string url = api_.videosUrl();
  co_return co_await fetchList(std::move(url), true, "Error fetching company videos: ", client);
}

async::Task<std::optional<json>> VideoService::readAssignedVideos(http::Client* client) {
  // Same endpoint as the company list, narrowed by the filter=assigned query.
  std::string url = assignedVideosUrl();
  co_return co_await fetchList(std::move(url), true, "Error fetching assigned videos: ", client);
}

// The three get methods flatten a failed read into an empty list. Code that must tell "nothing
// there" from "could not load", for instance before overwriting stored data, should call the
// matching read method.
async::Task<json> VideoService::getUserHistory(std::string userId, http::Client* client) {
  std::optional<json> list = co_await readUserHistory(std::move(userId), client);
  co_return list ? std::move(*list) : json::array();
}

async::Task<json> VideoService::getCompanyVideos(http::Client* client) {
  std::optional<json> list = co_await readCompanyVideos(client);
  co_return list ? std::move(*list) : json::array();
}

async::Task<json> VideoService::getAssignedVideos(http::Client* client) {
  std::optional<json> list = co_await readAssignedVideos(client);
  co_return list ? std::move(*list) : json::array();
}

// There is no sign-in check here, so the request goes out even when signed out and the status
// decides the result. The id is not moved from, because the log text in the handler still needs
// it.
async::Task<std::optional<json>> VideoService::getVideoById(std::string videoId) {
  try {
    http::Request request("GET", api_.singleVideoUrl(videoId));
    request.headers = headers(true);
    http::Response reply = co_await send(std::move(request), nullptr);
    if (reply.status() == 200) co_return reply.jsonObject();
  } catch (const std::exception& e) {
    logFailure("Error fetching video by id " + videoId + ": ", e);
  }
  co_return std::nullopt;
}

// Returns the saved record on 200 or 201, and no value when signed out or refused. It throws only
// when no reply came back, which lets a caller keep the record for a later attempt: a timeout is
// rethrown, whereas a 500 gives no value.
async::Task<std::optional<json>> VideoService::registerHistory(std::optional<std::string> companyId,
                                                               std::string deviceType,
                                                               std::vector<std::string> metadataTags, bool quizPassed,
                                                               std::string videoId, double completionRate,
                                                               double watchDuration) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("POST", api_.baseUrl() + "/history");
    request.headers = headers(false);
    // ordered_json keeps insertion order, so the fields are serialized in the order they are
    // assigned below.
    ordered_json body;
    body["videoId"] = videoId;
    body["company_id"] = textOrNull(companyId);
    body["watchDuration"] = watchDuration;
    body["completionRate"] = completionRate;
    body["quizPassed"] = quizPassed;
    body["deviceType"] = deviceType;
    body["metadataTags"] = metadataTags;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request), nullptr);
    if (savedStatus(reply.status())) co_return reply.jsonObject();
  } catch (const http::Error& e) {
    logFailure("Error registering history: ", e);
    // This handler has to stand before the std::exception one, which would otherwise catch
    // http::Error first and swallow the rethrow.
    if (gotNoReply(e.kind())) throw;
  } catch (const std::exception& e) {
    logFailure("Error registering history: ", e);
  }
  co_return std::nullopt;
}

// ---- Administration side -----------------------------------------------------

async::Task<bool> VideoService::uploadVideo(std::string publicId, std::optional<std::string> shoppableLink,
                                            std::vector<std::string> tags, std::optional<std::string> thumbnailUrl,
                                            std::string title, std::string url) {
  // Nothing guards the send, so a transport error reaches the caller. There are three other
  // outcomes: true when saved, an exception carrying the refusal text, or false when the JSON
  // reply does not have the expected shape.
  http::Request request("POST", api_.videosUrl());
  request.headers = headers(true);
  ordered_json body;
  body["public_id"] = publicId;
  body["titulo"] = title;
  body["url"] = url;
  body["tags"] = tags;
  body["shoppableLink"] = textOrNull(shoppableLink);
  body["thumbnailUrl"] = textOrNull(thumbnailUrl);
  request.setJson(std::move(body));
  http::Response reply = co_await send(std::move(request), nullptr);
  if (savedStatus(reply.status())) co_return true;

  // A body that is not JSON at all reaches the caller as it is.
  json data = reply.json();
  // Declared outside the try so that the throw at the end is not caught by the handler.
  // {"error":"X"} throws "X", {} throws the fallback text, and {"error":5} is logged and returns
  // false.
  std::optional<std::string> refusal;
  try {
    refusal = JsonReader(data).optionalText("error");
  } catch (const std::exception& e) {
    logFailure("Error uploading video to backend: ", e);
    co_return false;
  }
  throw std::runtime_error(refusal.value_or("Falha ao salvar no servidor."));
}

// True means "go ahead with saving", not that the title is known to be free: a 5xx or any
// exception also gives true. Callers must still handle a refusal from the save itself.
async::Task<bool> VideoService::checkTitleAvailability(std::string title) {
  try {
    http::Request request("GET", http::Url(api_.baseUrl() + "/videos/check-title").query("title", title).str());
    request.headers = headers(true);
    http::Response reply = co_await send(std::move(request), nullptr);
    // A server that fails (5xx) says nothing about the title: like an
    // unreachable check, the save is left to judge it.
    if (reply.status() >= 500) {
      log::warning("Error checking title availability: status " + std::to_string(reply.status()));
      co_return true;
    }
    if (reply.status() == 200) {
      json data = reply.json();
      // A 200 reply without "available" counts as taken.
      co_return JsonReader(data).flag("available", false);
    }
    // A refusal (a lost session, a missing route) is no verdict on the title.
    log::warning("Error checking title availability: status " + std::to_string(reply.status()));
  } catch (const std::exception& e) {
    logFailure("Error checking title availability: ", e);
    co_return true;
  }
  // Thrown after the try block on purpose: inside it, the handler would catch the exception and
  // answer true.
  throw std::runtime_error(kTitleUnchecked);
}

// No value means signed out and nothing sent. Any other failure is logged and thrown, so a caller
// can keep the batch and try again.
async::Task<std::optional<json>> VideoService::commitBatchUpload(std::string batchId,
                                                                 std::optional<std::string> defaultDepartment,
                                                                 std::vector<std::string> defaultTags, bool isVisible,
                                                                 std::vector<ordered_json> videos) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  try {
    http::Request request("POST", api_.baseUrl() + "/api/b2b/videos/batch-commit");
    request.headers = headers(true);
    ordered_json body;
    body["batchId"] = batchId;
    body["defaultDepartment"] = textOrNull(defaultDepartment);
    body["defaultTags"] = defaultTags;
    body["isVisible"] = isVisible;
    // Parentheses matter here: brace initialization could wrap the vector in a second array,
    // giving [[...]] instead of [...].
    body["videos"] = ordered_json(std::move(videos));
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request), nullptr);
    if (reply.status() >= 200 && reply.status() < 300) {
      // The backend registered the videos whatever its body says: counting
      // this as failed would register them again on the next start.
      try {
        // This inner try keeps a parsing failure away from the outer handler, which would rethrow
        // it and make a saved batch look failed. The caller gets {} instead.
        co_return reply.jsonObject();
      } catch (const std::exception& e) {
        log::warning(std::string("Batch commit saved with an unreadable reply: ") + e.what());
        co_return json::object();
      }
    }
    // Thrown inside the try so that a refusal passes through the same logging as a transport error
    // before it leaves.
    throw std::runtime_error(errorText(reply, "Falha ao salvar lote de vídeos."));
  } catch (const std::exception& e) {
    logFailure("Error committing batch upload: ", e);
    // A bare throw keeps the original exception type, so callers can still tell http::Error from a
    // refusal.
    throw;
  }
}

// A missing quiz and a failed request both come back as no value; readQuizAdmin keeps them apart.
async::Task<std::optional<json>> VideoService::getQuizAdmin(std::string videoId) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  // For a videoId of "v1" the path ends in /api/b2b/quiz/v1/admin.
  http::Request request("GET", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).path("/admin").str());
  request.headers = headers(false);
  co_return co_await fetchObject(std::move(request), "Error fetching quiz: ");
}

async::Task<VideoService::StoredQuiz> VideoService::readQuizAdmin(std::string videoId) {
  // The default state stands for "not known": it is returned unchanged when signed out, on
  // statuses other than 200 and 404, and after an exception.
  StoredQuiz read;
  if (!auth_.isAuthenticated()) co_return read;
  try {
    http::Request request("GET", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).path("/admin").str());
    request.headers = headers(false);
    http::Response reply = co_await send(std::move(request), nullptr);
    if (reply.status() == 404) {
      read.state = StoredQuiz::State::Absent;
    } else if (reply.status() == 200) {
      // The quiz is filled before the state is set. If reading the body throws, the state stays at
      // its default and never says Found without a quiz.
      read.quiz = reply.jsonObject();
      read.state = StoredQuiz::State::Found;
    } else {
      log::warning("Error fetching quiz: status " + std::to_string(reply.status()));
    }
  } catch (const std::exception& e) {
    logFailure("Error fetching quiz: ", e);
  }
  co_return read;
}

async::Task<std::optional<std::string>> VideoService::updateQuiz(std::string videoId,
                                                                 std::vector<ordered_json> questions) {
  if (!auth_.isAuthenticated()) co_return kSignedOut;
  http::Request request("PUT", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).str());
  request.headers = headers(false);
  ordered_json body;
  // An empty vector is sent as [], not left out.
  body["questions"] = ordered_json(std::move(questions));
  request.setJson(std::move(body));
  co_return co_await sendUpdate(std::move(request), "Falha ao atualizar quiz.", "Error updating quiz: ");
}

async::Task<std::optional<std::string>> VideoService::deleteQuiz(std::string videoId) {
  if (!auth_.isAuthenticated()) co_return kSignedOut;
  http::Request request("DELETE", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).str());
  request.headers = headers(false);
  co_return co_await sendUpdate(std::move(request), "Falha ao remover quiz.", "Error deleting quiz: ");
}

// The POST carries no body; the video is named by the path alone. Only a 200 yields a result, so a
// 202 would come back as no value.
async::Task<std::optional<json>> VideoService::generateQuiz(std::string videoId) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  http::Request request("POST", http::Url(api_.baseUrl() + "/api/b2b/quiz").segment(videoId).path("/generate").str());
  request.headers = headers(false);
  co_return co_await fetchObject(std::move(request), "Error generating quiz: ");
}

async::Task<std::optional<json>> VideoService::translateVideo(std::string videoId, std::string targetLang) {
  if (!auth_.isAuthenticated()) co_return std::nullopt;
  http::Request request("POST", http::Url(api_.baseUrl() + "/api/b2b/video").segment(videoId).path("/translate").str());
  request.headers = headers(false);
  ordered_json body;
  body["targetLang"] = targetLang;
  request.setJson(std::move(body));
  co_return co_await fetchObject(std::move(request), "Error translating video: ");
}

// Title and tags both go out on every call, so a caller changing one has to pass the current value
// of the other. Empty tags are sent as [].
async::Task<std::optional<std::string>> VideoService::updateVideoDetails(std::string videoId, std::string title,
                                                                         std::vector<std::string> tags) {
  if (!auth_.isAuthenticated()) co_return kSignedOut;
  http::Request request("PATCH", http::Url(api_.baseUrl() + "/api/b2b/video").segment(videoId).path("/details").str());
  request.headers = headers(false);
  ordered_json body;
  body["titulo"] = title;
  body["tags"] = tags;
  request.setJson(std::move(body));
  co_return co_await sendUpdate(std::move(request), "Falha ao atualizar detalhes do vídeo.",
                                "Error updating video details: ");
}

// Absent arguments are treated in two ways. Departments and regions are left out of the body,
// while due date, prerequisite and comment setting are sent as null. The user list and visibility
// are always sent.
async::Task<std::optional<std::string>> VideoService::updateVideoAccess(
    std::string videoId, std::vector<std::string> restrictedUsers, std::optional<app::DateTime> dueDate, bool isVisible,
    std::optional<bool> allowComments, std::optional<std::string> prerequisiteVideoId,
    std::optional<std::vector<std::string>> targetedDepartments,
    std::optional<std::vector<std::string>> targetedRegions) {
  if (!auth_.isAuthenticated()) co_return kSignedOut;
  http::Request request("PATCH", http::Url(api_.baseUrl() + "/api/b2b/video-access").segment(videoId).str());
  request.headers = headers(false);
  ordered_json body;
  body["restrictedToUsers"] = restrictedUsers;
  // An absent list omits the key, but a present empty list sends []. Keep the two apart when
  // calling, because the backend receives different bodies.
  if (targetedDepartments) body["targetedDepartments"] = *targetedDepartments;
  if (targetedRegions) body["targetedRegions"] = *targetedRegions;
  body["dueDate"] = dueDate ? ordered_json(app::IsoDateTime::format(*dueDate)) : ordered_json();
  body["prerequisiteVideoId"] = textOrNull(prerequisiteVideoId);
  // Three values are possible on the wire: true, false or null. Dereferencing without the check
  // would be undefined behaviour when the setting is absent.
  body["allowComments"] = allowComments ? ordered_json(*allowComments) : ordered_json();
  body["isVisible"] = isVisible;
  request.setJson(std::move(body));
  co_return co_await sendUpdate(std::move(request), "Falha ao atualizar acesso.", "Error updating video access: ");
}

// True only for a 200. Signed out, refused and failed requests all give false, and only an
// exception leaves a log line.
async::Task<bool> VideoService::deleteVideo(std::string videoId, http::Client* client) {
  if (!auth_.isAuthenticated()) co_return false;
  try {
    http::Request request("DELETE", api_.singleVideoUrl(videoId));
    request.headers = headers(false);
    http::Response reply = co_await send(std::move(request), client);
    co_return reply.status() == 200;
  } catch (const std::exception& e) {
    logFailure("Error deleting video: ", e);
  }
  co_return false;
}

async::Task<bool> VideoService::deleteBatchVideos(std::vector<std::string> videoIds, http::Client* client) {
  // An empty list returns false without a request, so false does not always mean that the backend
  // refused.
  if (!auth_.isAuthenticated() || videoIds.empty()) co_return false;
  try {
    http::Request request("POST", api_.batchDeleteVideosUrl());
    request.headers = headers(false);
    ordered_json body;
    body["videoIds"] = videoIds;
    request.setJson(std::move(body));
    http::Response reply = co_await send(std::move(request), client);
    // The body is not read, so the answer is a single yes or no for the whole batch, with no
    // detail per video.
    co_return reply.status() == 200;
  } catch (const std::exception& e) {
    logFailure("Error deleting batch videos: ", e);
  }
  co_return false;
}

}  // namespace quorlen::services
