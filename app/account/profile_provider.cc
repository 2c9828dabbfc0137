/*
 * Loads profile data from the backend and keeps it for the pages to read. loadProfile() starts one
 * coroutine for each kind of data, and each decodes its reply before storing it in State, so a
 * failed read leaves the former value in place. Two guards protect State after an await: a weak
 * lifetime token tells whether the holder still lives, and a generation number, raised by clear()
 * at a session change, tells whether the reply is still wanted. Listeners are told when a load
 * starts and ends, when vouchers are read, when a follow is answered and when everything is
 * cleared.
 */
#include "app/account/profile_provider.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "app/commerce/ecommerce_service.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/json_reader.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "platform/async/lifetime_token.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

// The prefix must bring its own separator, as in "Error following: ", because the message is
// appended directly.
void logFailure(const char* prefix, const std::exception& e) { log::error(std::string(prefix) + e.what()); }

// A visited user is read field by field from the public profile: the reply
// carries no e-mail, token or tenant data, and the id is the one asked for.
UserModel visitedUserFrom(const std::string& id, const json& data) {
  JsonReader reader(data);
  // The name is the one field that must be there: without it this throws and the caller marks the
  // visit as failed. Absent counts become 0 and absent texts none, so a sparse reply still gives a
  // profile.
  const json* username = reader.find("username");
  if (!username || !username->is_string()) throw std::runtime_error("\"username\" is missing or not a text");
  UserModel::Fields fields;
  fields.id = id;
  fields.username = username->get<std::string>();
  fields.email = "";
  fields.bio = reader.optionalText("bio");
  fields.profilePicture = reader.optionalText("profilePicture");
  // No role known is shown as none, never as a guessed "user".
  fields.role = reader.optionalText("role").value_or("");
  fields.coins = reader.integer("coins", 0);
  fields.followersCount = reader.integer("followersCount", 0);
  fields.followingCount = reader.integer("followingCount", 0);
  // A fixed value, not read from the reply, so it says nothing about the visited user's own
  // language.
  fields.preferredLanguage = "pt";
  return UserModel(std::move(fields));
}

// Throws instead of taking a malformed reply for "not following". Both callers run it before they
// assign, so isFollowing and followUserId then keep their former values.
bool followingIn(const json& data) {
  if (!data.is_object()) throw std::runtime_error("the follow reply is not an object");
  auto it = data.find("following");
  if (it == data.end() || !it->is_boolean()) throw std::runtime_error("\"following\" is missing or not a flag");
  return it->get<bool>();
}

// Decodes into a new vector, so a record that throws leaves the caller's list as it was: if the
// third of three records cannot be read, the first two are not stored either.
std::vector<VideoModel> videosFrom(const json& list) {
  std::vector<VideoModel> videos;
  videos.reserve(list.size());
  for (const auto& record : list) videos.push_back(VideoModel::fromJson(record));
  return videos;
}

// Stricter about an entry than about its video: an entry that is not an object rejects the whole
// list, while a missing or non-object "videoDetails" only leaves the decoded video empty. The raw
// entry is kept in both of those milder cases.
std::vector<ProfileProvider::HistoryEntry> historyFrom(const json& list) {
  std::vector<ProfileProvider::HistoryEntry> entries;
  entries.reserve(list.size());
  for (const auto& item : list) {
    if (!item.is_object()) throw std::runtime_error("a history entry is not an object");
    ProfileProvider::HistoryEntry entry{item, std::nullopt};
    auto details = item.find("videoDetails");
    if (details != item.end() && details->is_object()) entry.videoDetails = VideoModel::fromJson(*details);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

// Everything the holder owns. Each fetch remembers the session generation it
// was started in and, after each await, touches the state only while the
// holder lives and that session is still the current one.
struct ProfileProvider::State {
  // Keeps references only, so the three services must outlive the holder. The owner does so by
  // owning this State.
  State(ProfileProvider& owner, services::ApiService& api, services::AuthService& auth, services::VideoService& videos)
      : owner(owner), api(api), auth(auth), videos(videos) {}

  ProfileProvider& owner;
  services::ApiService& api;
  services::AuthService& auth;
  services::VideoService& videos;

  // Raised by loadProfile() before its first await and lowered at its end or by clear(). Vouchers
  // read on their own do not touch it.
  bool isLoading = false;
  std::vector<VideoModel> userVideos;
  // Set together with userVideos and only after a successful read. When a read for another user
  // fails, it still names the former one, which lets a page refuse the old list.
  std::optional<std::string> userVideosUserId;
  bool userVideosFailed = false;
  std::optional<UserModel> visitedUser;
  bool visitedUserFailed = false;
  // Has a meaning only together with followUserId, and the two are always assigned as a pair.
  bool isFollowing = false;
  std::optional<std::string> followUserId;
  std::vector<VideoModel> assignedVideos;
  bool assignedVideosFailed = false;
  std::vector<VideoModel> companyVideos;
  bool companyVideosFailed = false;
  std::vector<HistoryEntry> userHistory;
  bool userHistoryFailed = false;
  // Starts as an empty array, since a default json would be null and not a list.
  json certificates = json::array();
  bool certificatesFailed = false;
  json myVouchers = json::array();
  bool myVouchersFailed = false;

  // Changes with every sign-in, sign-out and tenant change.
  std::uint64_t generation = 0;
  ui::ListenerHandle sessionListener;
  // One client for the holder's own requests and the video reads, so they
  // share connections. Destroying it cancels what is still in flight.
  http::Client client;
  // Last, so it is destroyed first: requests cancelled by the client's
  // destruction then find the holder gone.
  async::LifetimeToken lifetime;

  // The generation goes up first, so a request still in flight fails current() when it resumes.
  // isLoading is lowered here because the abandoned load returns without doing so. Listeners are
  // told last, when no field of the former user is left.
  void clear() {
    ++generation;
    isLoading = false;
    userVideos.clear();
    userVideosUserId.reset();
    userVideosFailed = false;
    visitedUser.reset();
    visitedUserFailed = false;
    isFollowing = false;
    followUserId.reset();
    assignedVideos.clear();
    assignedVideosFailed = false;
    companyVideos.clear();
    companyVideosFailed = false;
    userHistory.clear();
    userHistoryFailed = false;
    certificates = json::array();
    certificatesFailed = false;
    myVouchers = json::array();
    myVouchersFailed = false;
    owner.notifyListeners();
  }

  // Replaces the request's headers as a whole, so further headers must be added after this call.
  // The token is asked for each time and not kept.
  http::Request withToken(http::Request request) const {
    request.headers = api.getHeaders(auth.getToken());
    return request;
  }

  // Whether a reply may still be applied: the holder lives (checked first,
  // as `self` may be gone) and the session is the one the request was made in.
  static bool current(const async::LifetimeToken::Weak& alive, const State* self, std::uint64_t started) {
    // For example, a fetch started at generation 4 resumes after a sign-out has raised it to 5: 4
    // == 5 fails and the reply is dropped.
    return alive.alive() && started == self->generation;
  }

  // The ids are taken by value: a coroutine keeps its parameters in its own frame, but not what a
  // reference parameter refers to.
  async::Task<void> fetchUserVideos(std::string userId, std::uint64_t started);
  async::Task<void> fetchVisitedUser(std::string userId, std::uint64_t started);
  async::Task<void> fetchAssignedVideos(std::uint64_t started);
  async::Task<void> fetchCompanyVideos(std::uint64_t started);
  async::Task<void> fetchUserHistory(std::string userId, std::uint64_t started);
  async::Task<void> fetchCertificates(std::uint64_t started);
  async::Task<void> fetchMyVouchers(std::uint64_t started);
};

async::Task<void> ProfileProvider::State::fetchUserVideos(std::string userId, std::uint64_t started) {
  // Taken before the first await, because afterwards `this` may be gone and the token could not be
  // reached through it.
  const async::LifetimeToken::Weak alive = lifetime.weak();
  try {
    // A public read: no header at all.
    http::Request request("GET", api.userVideosUrl(userId));
    http::Response reply = co_await client.send(std::move(request));
    if (!current(alive, this, started)) co_return;
    if (reply.status() != 200) {
      // No notification here, nor after a success: loadProfile() tells the listeners once all its
      // fetches have ended.
      userVideosFailed = true;
      co_return;
    }
    json list = reply.jsonList();
    userVideos = videosFrom(list);
    userVideosUserId = userId;
    userVideosFailed = false;
  } catch (const std::exception& e) {
    // A request cancelled by the holder's destruction can end up here too, so the guard comes
    // before any member is touched.
    if (!current(alive, this, started)) co_return;
    logFailure("Error fetching user videos: ", e);
    userVideosFailed = true;
  }
}

// Makes two requests one after the other: the profile, then whether the signed-in user follows it.
async::Task<void> ProfileProvider::State::fetchVisitedUser(std::string userId, std::uint64_t started) {
  const async::LifetimeToken::Weak alive = lifetime.weak();
  try {
    http::Request request("GET", api.userProfileUrl(userId));
    http::Response reply = co_await client.send(std::move(request));
    if (!current(alive, this, started)) co_return;
    if (reply.status() == 200) {
      json data = reply.jsonObject();
      visitedUser = visitedUserFrom(userId, data);
      visitedUserFailed = false;
    } else {
      // Unlike an exception, a refused status does not end the method, and the follow state is
      // still asked for.
      visitedUserFailed = true;
    }
  } catch (const std::exception& e) {
    if (!current(alive, this, started)) co_return;
    // An unreadable profile also skips the follow state.
    logFailure("Error loading visited user: ", e);
    visitedUserFailed = true;
    co_return;
  }
  if (!auth.isAuthenticated()) co_return;
  try {
    http::Request request = withToken(http::Request("GET", api.followStatusUrl(userId)));
    http::Response reply = co_await client.send(std::move(request));
    if (!current(alive, this, started)) co_return;
    // The follow read has no failure flag. The former flag and id stay, and a page for another
    // user notices that the id differs.
    if (reply.status() != 200) co_return;
    json data = reply.json();
    isFollowing = followingIn(data);
    followUserId = userId;
  } catch (const std::exception& e) {
    if (!current(alive, this, started)) co_return;
    logFailure("Error loading visited user: ", e);
  }
}

async::Task<void> ProfileProvider::State::fetchAssignedVideos(std::uint64_t started) {
  const async::LifetimeToken::Weak alive = lifetime.weak();
  // The service logs its own failures; a none is one of them.
  async::Task<std::optional<json>> reading = videos.readAssignedVideos(&client);
  std::optional<json> list = co_await reading;
  if (!current(alive, this, started)) co_return;
  try {
    // Thrown only to reach the handler below, so that a failed read and an unreadable record set
    // the flag in one place.
    if (!list) throw std::runtime_error("the read failed");
    assignedVideos = videosFrom(*list);
    assignedVideosFailed = false;
  } catch (const std::exception& e) {
    if (list) logFailure("Error fetching assigned videos: ", e);
    assignedVideosFailed = true;
  }
}

async::Task<void> ProfileProvider::State::fetchCompanyVideos(std::uint64_t started) {
  const async::LifetimeToken::Weak alive = lifetime.weak();
  async::Task<std::optional<json>> reading = videos.readCompanyVideos(&client);
  std::optional<json> list = co_await reading;
  if (!current(alive, this, started)) co_return;
  try {
    if (!list) throw std::runtime_error("the read failed");
    companyVideos = videosFrom(*list);
    companyVideosFailed = false;
  } catch (const std::exception& e) {
    if (list) logFailure("Error fetching company videos: ", e);
    companyVideosFailed = true;
  }
}

async::Task<void> ProfileProvider::State::fetchUserHistory(std::string userId, std::uint64_t started) {
  const async::LifetimeToken::Weak alive = lifetime.weak();
  // The id can be moved away: no owner is stored with the history, which loadProfile() reads only
  // for the user's own profile.
  async::Task<std::optional<json>> reading = videos.readUserHistory(std::move(userId), &client);
  std::optional<json> list = co_await reading;
  if (!current(alive, this, started)) co_return;
  try {
    if (!list) throw std::runtime_error("the read failed");
    userHistory = historyFrom(*list);
    userHistoryFailed = false;
  } catch (const std::exception& e) {
    if (list) logFailure("Error fetching history: ", e);
    userHistoryFailed = true;
  }
}

async::Task<void> ProfileProvider::State::fetchCertificates(std::uint64_t started) {
  const async::LifetimeToken::Weak alive = lifetime.weak();
  try {
    // The token only: certificates are the learner's, whatever the tenant.
    http::Request request = withToken(http::Request("GET", api.baseUrl() + "/api/b2b/certificates"));
    http::Response reply = co_await client.send(std::move(request));
    if (!current(alive, this, started)) co_return;
    if (reply.status() != 200) {
      certificatesFailed = true;
      co_return;
    }
    certificates = reply.jsonList();
    certificatesFailed = false;
  } catch (const std::exception& e) {
    if (!current(alive, this, started)) co_return;
    logFailure("Error fetching certificates: ", e);
    certificatesFailed = true;
  }
}

async::Task<void> ProfileProvider::State::fetchMyVouchers(std::uint64_t started) {
  const async::LifetimeToken::Weak alive = lifetime.weak();
  try {
    // The local shared pointer keeps the shop service alive across the await.
    std::shared_ptr<services::EcommerceService> shop = sl().get<services::EcommerceService>();
    async::Task<json> reading = shop->getMyVouchers();
    json list = co_await reading;
    if (!current(alive, this, started)) co_return;
    myVouchers = std::move(list);
    myVouchersFailed = false;
  } catch (const std::exception& e) {
    // Leaving here also skips the notification at the end, which would go through a State that may
    // be gone.
    if (!current(alive, this, started)) co_return;
    logFailure("Error fetching vouchers: ", e);
    myVouchersFailed = true;
  }
  // Also after a failure: a page waiting for this read shows it.
  owner.notifyListeners();
}

// ---- ProfileProvider ---------------------------------------------------------

ProfileProvider::ProfileProvider(services::ApiService& api, services::AuthService& auth, services::VideoService& videos)
    : api_(api), auth_(auth), videos_(videos), state_(std::make_unique<State>(*this, api, auth, videos)) {
  state_->sessionListener = auth_.sessionChanges().addListener([this] { state_->clear(); });
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
ProfileProvider::~ProfileProvider() = default;

// Without an id it loads the signed-in user; if nobody is signed in either, no request is made and
// the load ends at once. A fetch that sets its failure flag does not stop the others.
async::Task<void> ProfileProvider::loadProfile(std::optional<std::string> userId, bool isB2B) {
  State& s = *state_;
  const std::uint64_t started = s.generation;
  const async::LifetimeToken::Weak alive = s.lifetime.weak();
  s.isLoading = true;
  notifyListeners();
  try {
    const std::optional<UserModel>& me = auth_.currentUser();
    std::optional<std::string> target = userId;
    if (!target && me) target = me->id();
    if (target) {
      // Signed in as "a", both no id and "a" count as own, "b" does not. Passing "a" explicitly
      // also reads the visited user, since that step asks only whether an id was given.
      const bool own = !userId || (me && *userId == me->id());
      // Started in this order, all in flight together.
      std::vector<async::Task<void>> fetches;
      fetches.push_back(s.fetchUserVideos(*target, started));
      if (userId) fetches.push_back(s.fetchVisitedUser(*target, started));
      if (isB2B && own) {
        fetches.push_back(s.fetchAssignedVideos(started));
        fetches.push_back(s.fetchCompanyVideos(started));
        fetches.push_back(s.fetchUserHistory(*target, started));
        fetches.push_back(s.fetchCertificates(started));
        fetches.push_back(s.fetchMyVouchers(started));
      }
      // Awaited in turn while the rest go on, so the wait is about as long as the slowest fetch.
      for (async::Task<void>& fetch : fetches) co_await fetch;
    }
  } catch (const std::exception& e) {
    if (alive.alive()) log::error(std::string("Error loading profile: ") + e.what());
  }
  // A load of a former session ends silently: the holder was cleared since.
  if (!State::current(alive, &s, started)) co_return;
  s.isLoading = false;
  notifyListeners();
}

// Passes the generation of this moment, so a session change during the read drops its result.
async::Task<void> ProfileProvider::fetchMyVouchers() {
  async::Task<void> reading = state_->fetchMyVouchers(state_->generation);
  co_await reading;
}

async::Task<void> ProfileProvider::toggleFollow(std::string userId) {
  State& s = *state_;
  const std::uint64_t started = s.generation;
  const async::LifetimeToken::Weak alive = s.lifetime.weak();
  try {
    // No body, and no change before the backend answers.
    http::Request request = s.withToken(http::Request("POST", http::Url(api_.followUrl()).segment(userId).str()));
    http::Response reply = co_await s.client.send(std::move(request));
    if (!State::current(alive, &s, started)) co_return;
    // Any other status ends quietly: no flag is set, and the follow state shown stays as it was.
    if (reply.status() != 200 && reply.status() != 201) co_return;
    json data = reply.json();
    // This may throw, so it comes before the id is changed; otherwise the id could name a user
    // whose flag was never read.
    s.isFollowing = followingIn(data);
    s.followUserId = userId;
    notifyListeners();
  } catch (const std::exception& e) {
    if (!State::current(alive, &s, started)) co_return;
    logFailure("Error following: ", e);
  }
}

// Accessors that return references point into State, where a later load or clear() changes the
// value. Copy what must stay the same across an await.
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
