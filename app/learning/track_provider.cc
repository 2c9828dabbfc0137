/*
 * Runs the track operations of learners and administrators against the track service and keeps the
 * results for the widgets that listen. Apart from the progress report, an operation calls start(),
 * awaits the service, checks that provider and session are still the same, stores its result or an
 * error text and calls finish(). Joining, editing and signing off take only success or failure
 * from their own reply and then run the matching fetch to renew the lists. All of them share one
 * loading flag and one error text, held in `State`.
 */
#include "app/learning/track_provider.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/services/auth_service.h"
#include "app/learning/track_service.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

constexpr const char* kTrackDetailsFailedText = "Falha ao obter detalhes da trilha.";

// One bad element fails the whole list, so that a half-read list never
// replaces a good one.
std::vector<TrackModel> decodeTrackList(const nlohmann::json& list) {
  std::vector<TrackModel> tracks;
  tracks.reserve(list.size());
  for (const nlohmann::json& element : list) tracks.push_back(TrackModel::fromJson(element));
  return tracks;
}

// Moves the elements out of the reply instead of copying them, hence the rvalue parameter. `what`
// begins the error text: a number among the rows gives "a progress row is not an object", and the
// rows gathered so far are dropped.
std::vector<nlohmann::json> objectsOfTrackReply(nlohmann::json&& list, const char* what) {
  std::vector<nlohmann::json> rows;
  rows.reserve(list.size());
  for (nlohmann::json& element : list) {
    if (!element.is_object()) throw std::runtime_error(std::string(what) + " is not an object");
    rows.push_back(std::move(element));
  }
  return rows;
}

}  // namespace

struct TrackProvider::State {
  std::vector<TrackModel> myTracks;
  // Raised by a failed read, lowered by the next good one or a reset. The list stays as it was
  // through a failure, so old tracks and a raised flag can occur together.
  bool myTracksFailed = false;
  // The last track whose details arrived; it can differ from `askedTrack` while a reply is
  // awaited.
  std::optional<TrackModel> currentTrack;
  // The track a timeline asked for last.
  std::optional<std::string> askedTrack;
  std::vector<TrackModel> adminTracks;
  bool adminTracksFailed = false;
  // Keyed by track id. A good report replaces its entry whole, and entries stay until the session
  // changes.
  std::map<std::string, std::vector<nlohmann::json>> progressReports;
  std::vector<nlohmann::json> pendingSignoffs;
  bool pendingSignoffsFailed = false;
  bool isLoading = false;
  std::string error;
  // Bumped on every change of user or tenant; an operation that sees another
  // value after its await belongs to the former session.
  std::uint64_t generation = 0;
  ui::ListenerHandle sessionListener;
  // Declared last and so destroyed first, before the data that a resumed call would read.
  async::LifetimeToken lifetime;

  // The start and the end of a loading cycle.
  void start(TrackProvider& owner) {
    isLoading = true;
    // A new cycle drops the error of the one before it, whichever operation left it.
    error.clear();
    owner.notifyListeners();
  }
  void finish(TrackProvider& owner) {
    isLoading = false;
    owner.notifyListeners();
  }
  void reset(TrackProvider& owner) {
    // Raised before the listeners are told, so that a fetch started by one of them notes the new
    // number and is not taken for an old call.
    ++generation;
    myTracks.clear();
    myTracksFailed = false;
    currentTrack.reset();
    askedTrack.reset();
    adminTracks.clear();
    adminTracksFailed = false;
    progressReports.clear();
    pendingSignoffs.clear();
    pendingSignoffsFailed = false;
    // Calls of the former session return without finish(), so the flag has to be lowered here.
    isLoading = false;
    error.clear();
    owner.notifyListeners();
  }
};

// After every await an operation goes on only while the holder lives and the
// session it started in is still current:
//   if (!alive.alive() || generation != state_->generation) co_return;

TrackProvider::TrackProvider(services::TrackService& tracks) : tracks_(tracks), state_(std::make_unique<State>()) {
  state_->sessionListener = tracks.auth().sessionChanges().addListener([this] { state_->reset(*this); });
}

// Defined here because the unique_ptr needs the complete `State` to destroy it.
TrackProvider::~TrackProvider() = default;

async::Task<void> TrackProvider::fetchMyTracks() {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  // Noted before start(), whose listeners run at once: if one of them brought about a session
  // change, the comparison after the await would still notice it.
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  try {
    services::TrackService::Read reply = co_await tracks_.getMyTracks();
    if (!alive.alive() || generation != state_->generation) co_return;
    // Thrown so that a failed reply and a list that cannot be decoded end in the same handler.
    if (!reply.ok()) throw std::runtime_error(reply.failure);
    state_->myTracks = decodeTrackList(*reply.json);
    state_->myTracksFailed = false;
  } catch (const std::exception& e) {
    // Repeated because the exception may come out of the await itself, in which case the check
    // above has not run.
    if (!alive.alive() || generation != state_->generation) co_return;
    state_->myTracksFailed = true;
    state_->error = std::string("Erro ao buscar trilhas: ") + e.what();
  }
  state_->finish(*this);
}

async::Task<void> TrackProvider::fetchTrackDetails(std::string trackId) {
  // Written before the request, so the reply of an earlier track no longer matches. `currentTrack`
  // is left alone and remains the former track until the new details arrive.
  state_->askedTrack = trackId;
  return loadTrackDetails(std::move(trackId));
}

async::Task<void> TrackProvider::loadTrackDetails(std::string trackId) {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  try {
    // The service gets a copy to consume; `trackId` itself is still needed after the await, to
    // compare with `askedTrack`.
    std::string id = trackId;
    services::TrackService::Read reply = co_await tracks_.getTrackDetails(std::move(id));
    if (!alive.alive() || generation != state_->generation) co_return;
    // A reply for a track left since ends its loading cycle and nothing more.
    if (state_->askedTrack == trackId) {
      if (reply.ok()) {
        // If fromJson() throws, the assignment does not happen and the former track stays.
        state_->currentTrack = TrackModel::fromJson(*reply.json);
      } else {
        state_->error = kTrackDetailsFailedText;
      }
    }
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return;
    if (state_->askedTrack == trackId) state_->error = std::string("Erro ao carregar trilha: ") + e.what();
  }
  state_->finish(*this);
}

async::Task<bool> TrackProvider::joinTrack(std::string trackId) {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  bool joined = false;
  try {
    std::string id = trackId;
    joined = co_await tracks_.joinTrack(std::move(id));
    // The result still goes to the caller, since the backend has answered, but nothing of the new
    // session is touched.
    if (!alive.alive() || generation != state_->generation) co_return joined;
    if (joined) {
      // fetchMyTracks() handles its own standard exceptions, so a failed reload leaves `joined`
      // true and shows in `myTracksFailed`.
      async::Task<void> mine = fetchMyTracks();
      co_await mine;
      if (!alive.alive() || generation != state_->generation) co_return joined;
      // Not while a timeline waits for another track: it keeps waiting for
      // that one.
      if (state_->currentTrack && state_->currentTrack->id() == trackId && state_->askedTrack == trackId) {
        // Reached only if the joined track is both shown and asked for: with A shown and B asked
        // for, joining A reloads no details. Should the learner move on during this reload, the
        // comparison in loadTrackDetails() drops the reply.
        async::Task<void> details = loadTrackDetails(trackId);
        co_await details;
        if (!alive.alive() || generation != state_->generation) co_return joined;
      }
    }
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return false;
    state_->error = std::string("Erro ao participar da trilha: ") + e.what();
    joined = false;
  }
  state_->finish(*this);
  co_return joined;
}

async::Task<void> TrackProvider::fetchAdminTracks() {
  // Same steps as fetchMyTracks(), with a list and a failure flag of its own, so one failed read
  // does not mark the other.
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  try {
    services::TrackService::Read reply = co_await tracks_.getAdminTracks();
    if (!alive.alive() || generation != state_->generation) co_return;
    if (!reply.ok()) throw std::runtime_error(reply.failure);
    state_->adminTracks = decodeTrackList(*reply.json);
    state_->adminTracksFailed = false;
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return;
    state_->adminTracksFailed = true;
    state_->error = std::string("Erro ao buscar painel de trilhas: ") + e.what();
  }
  state_->finish(*this);
}

// Create, update and delete: the backend's confirmation, then the company's
// tracks again.
async::Task<bool> TrackProvider::changeAdminTrack(AdminChange change, std::string trackId,
                                                  nlohmann::ordered_json fields) {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  // Starts as the text for Create; the other cases replace it before their await, so an exception
  // from there is reported under the right action.
  const char* failureText = "Erro ao criar trilha: ";
  bool done = false;
  try {
    switch (change) {
      case AdminChange::Create: {
        services::TrackService::Read stored = co_await tracks_.createTrack(std::move(fields));
        // Of the reply only ok() counts; the list is read again below rather than patched with the
        // stored track.
        done = stored.ok();
        break;
      }
      case AdminChange::Update: {
        failureText = "Erro ao editar trilha: ";
        services::TrackService::Read stored = co_await tracks_.updateTrack(std::move(trackId), std::move(fields));
        done = stored.ok();
        break;
      }
      case AdminChange::Delete:
        failureText = "Erro ao excluir trilha: ";
        done = co_await tracks_.deleteTrack(std::move(trackId));
        break;
    }
    if (!alive.alive() || generation != state_->generation) co_return done;
    if (done) {
      // A failure of this reload does not undo `done`: the change was confirmed, and
      // `adminTracksFailed` tells that the list could not be renewed.
      async::Task<void> reload = fetchAdminTracks();
      co_await reload;
      if (!alive.alive() || generation != state_->generation) co_return done;
    }
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return false;
    state_->error = std::string(failureText) + e.what();
    done = false;
  }
  // Without a reload this is the only call that ends the cycle; after one it merely notifies
  // again.
  state_->finish(*this);
  co_return done;
}

async::Task<bool> TrackProvider::createTrack(nlohmann::ordered_json fields) {
  return changeAdminTrack(AdminChange::Create, {}, std::move(fields));
}

async::Task<bool> TrackProvider::updateTrack(std::string trackId, nlohmann::ordered_json fields) {
  return changeAdminTrack(AdminChange::Update, std::move(trackId), std::move(fields));
}

async::Task<bool> TrackProvider::deleteTrack(std::string trackId) {
  // The empty object only fills the parameter; the Delete case does not read it.
  return changeAdminTrack(AdminChange::Delete, std::move(trackId), nlohmann::ordered_json());
}

async::Task<void> TrackProvider::fetchTrackProgressReport(std::string trackId) {
  // No start() or finish() here: the shared loading flag and error text stay untouched, and a
  // failure is only logged.
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  try {
    std::string id = trackId;
    services::TrackService::Read reply = co_await tracks_.getTrackProgressReport(std::move(id));
    if (!alive.alive() || generation != state_->generation) co_return;
    if (!reply.ok()) throw std::runtime_error(reply.failure);
    // The right side of an assignment is evaluated first, so a bad row throws before operator[]
    // can add an empty entry for this track.
    state_->progressReports[trackId] = objectsOfTrackReply(std::move(*reply.json), "a progress row");
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return;
    log::error("Error loading progress report for track " + trackId + ": " + e.what());
    // Returns without notifying, because the rows held before have not changed.
    co_return;
  }
  notifyListeners();
}

// Returns a copy. An empty result means either a report without rows or one that has not been
// read; progressReports() tells them apart.
std::vector<nlohmann::json> TrackProvider::getProgressReport(const std::string& trackId) const {
  auto it = state_->progressReports.find(trackId);
  return it == state_->progressReports.end() ? std::vector<nlohmann::json>{} : it->second;
}

async::Task<void> TrackProvider::fetchPendingSignoffs() {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  try {
    services::TrackService::Read reply = co_await tracks_.fetchPendingSignoffs();
    if (!alive.alive() || generation != state_->generation) co_return;
    if (!reply.ok()) throw std::runtime_error(reply.failure);
    state_->pendingSignoffs = objectsOfTrackReply(std::move(*reply.json), "a sign-off record");
    state_->pendingSignoffsFailed = false;
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return;
    // The records of the last good read stay in place beside the raised flag.
    state_->pendingSignoffsFailed = true;
    state_->error = std::string("Erro ao buscar homologações pendentes: ") + e.what();
  }
  state_->finish(*this);
}

async::Task<bool> TrackProvider::submitManagerSignoff(std::string progressId, bool approved, std::string notes) {
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  const std::uint64_t generation = state_->generation;
  state_->start(*this);
  bool done = false;
  try {
    done = co_await tracks_.submitManagerSignoff(std::move(progressId), approved, std::move(notes));
    if (!alive.alive() || generation != state_->generation) co_return done;
    if (done) {
      // Reads the pending list again, so it reflects the decision just recorded. As with the other
      // reloads, its failure leaves `done` true.
      async::Task<void> reload = fetchPendingSignoffs();
      co_await reload;
      if (!alive.alive() || generation != state_->generation) co_return done;
    }
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != state_->generation) co_return false;
    state_->error = std::string("Erro ao registrar homologação: ") + e.what();
    done = false;
  }
  state_->finish(*this);
  co_return done;
}

// The references returned below point into the live state: a later fetch or a reset changes what
// they show, and iterators into the lists do not survive that.
const std::vector<TrackModel>& TrackProvider::myTracks() const { return state_->myTracks; }
bool TrackProvider::myTracksFailed() const { return state_->myTracksFailed; }
const std::optional<TrackModel>& TrackProvider::currentTrack() const { return state_->currentTrack; }
const std::vector<TrackModel>& TrackProvider::adminTracks() const { return state_->adminTracks; }
bool TrackProvider::adminTracksFailed() const { return state_->adminTracksFailed; }
const std::map<std::string, std::vector<nlohmann::json>>& TrackProvider::progressReports() const {
  return state_->progressReports;
}
const std::vector<nlohmann::json>& TrackProvider::pendingSignoffs() const { return state_->pendingSignoffs; }
bool TrackProvider::pendingSignoffsFailed() const { return state_->pendingSignoffsFailed; }
bool TrackProvider::isLoading() const { return state_->isLoading; }
const std::string& TrackProvider::error() const { return state_->error; }

}  // namespace quorlen::app
