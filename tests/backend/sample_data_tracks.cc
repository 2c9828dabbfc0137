/*
 * Keeps learning tracks and learners' progress in memory and serves them to two audiences:
 * learners, who see and join the tracks aimed at them, and managers, who edit tracks, read reports
 * and decide sign-offs. One TrackStore, shared by the routes, holds both lists behind one mutex
 * that the route wrapper takes before it calls a handler. Handlers identify the caller from the
 * bearer token, check rights, then find the track or row. Whatever changes a track's modules or a
 * sign-off must pass the affected progress through rate(), which derives the completion figures
 * from them.
 */
#include "tests/backend/sample_data_tracks.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlen::test {
namespace track_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kBearerPrefix = "Bearer demo-token-";
constexpr const char* kAcme = "company-acme";

struct Caller {
  std::string id;
  bool acme = false;
  bool manages = false;
};

// Everything known about the caller is read from the spelling of the id, with no account lookup.
// "b2b-mgr" belongs to Acme and manages, "b2b-user" only belongs, and an id such as "x-adm"
// manages without belonging, which is why console handlers test both flags.
std::optional<Caller> callerOf(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
  Caller c;
  c.id = header->substr(std::string(kBearerPrefix).size());
  if (c.id.empty()) return std::nullopt;
  c.acme = c.id.rfind("b2b-", 0) == 0;
  c.manages = c.id.ends_with("-mgr") || c.id.ends_with("-adm");
  return c;
}

struct Person {
  const char* id;
  const char* username;
  const char* fullName;
  const char* email;
  const char* department;  // may be null
  const char* region;      // may be null
};

// The Acme demo accounts and the colleagues the rankings know.
constexpr Person kAcmePeople[] = {
    {"b2b-user", "bruno", "Bruno Alves", "bruno@acme.demo", "Vendas", "Sudeste"},
    {"b2b-mgr", "carla", "Carla Mendes", "carla@acme.demo", nullptr, "Sudeste"},
    {"b2b-adm", "diego", "Diego Rocha", "diego@acme.demo", nullptr, "Sul"},
    {"b2b-eva", "eva", "Eva Martins", "eva@acme.demo", "Operações", "Nordeste"},
    {"b2b-fabio", "fabio", "Fábio Costa", "fabio@acme.demo", "Tecnologia", "Sul"},
    {"b2b-sergio", "sergio", "Sérgio Antunes", "sergio@acme.demo", nullptr, nullptr},
};

// The pointer refers to a constant table and stays valid for the whole run. Null means an id
// outside the table, which callers have to handle, since a token may carry any id.
const Person* personOf(const std::string& id) {
  for (const Person& p : kAcmePeople) {
    if (id == p.id) return &p;
  }
  return nullptr;
}

// The catalogue's Acme clips as a module shows them.
struct Clip {
  const char* id;
  const char* title;
  const char* tag;
  bool hasQuiz;
  bool requiresPoa;  // plays the minute-long clip
  bool isLocked;
};

constexpr Clip kAcmeClips[] = {
    {"demo-acme-1", "Segurança no trabalho: uso de EPI", "segurança", true, true, false},
    {"demo-acme-2", "Técnicas de vendas consultivas", "vendas", false, true, false},
    {"demo-acme-3", "Boas-vindas à Acme Academy", "onboarding", false, false, false},
    {"demo-acme-4", "Liderança de equipes: módulo avançado", "liderança", false, false, true},
};

// Null for an id outside the table. Tracks may hold such ids, because apply() keeps video ids as
// they are sent.
const Clip* clipOf(const std::string& id) {
  for (const Clip& c : kAcmeClips) {
    if (id == c.id) return &c;
  }
  return nullptr;
}

struct Module {
  std::string videoId;
  std::int64_t order = 0;
  // Opens once the module before it is done.
  bool needsPrevious = false;
};

// Modules are kept in the order they are shown and unlocked. When both targeted lists are empty
// the track is open to the whole company.
struct Track {
  std::string id;
  std::string title;
  std::string description;
  std::string thumbnail;
  std::vector<Module> modules;
  std::vector<std::string> targetedDepartments;
  std::vector<std::string> targetedUsers;
  std::optional<std::int64_t> deadlineDays;
  std::int64_t rewardCoinsBonus = 0;
  bool isActive = true;
  bool requiresManagerSignoff = false;
};

// One learner's standing on one track. The rate and the completion flag are derived by rate(); the
// video list and the sign-off are its inputs.
struct Progress {
  std::string id;
  std::string userId;  // empty: the learner's account is gone
  std::string trackId;
  // May name videos the track no longer has; rate() counts the track's modules, so those add
  // nothing.
  std::vector<std::string> completedVideos;
  double progressRate = 0.0;
  bool isFullyCompleted = false;
  // "pending", "approved", "rejected" or empty (no sign-off needed yet).
  std::string signoff;
  std::string notes;
};

Reply error(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }
Reply unauthorized() { return error(401, "Não autenticado."); }
Reply forbidden() { return error(403, "Acesso negado."); }
Reply trackNotFound() { return error(404, "Trilha não encontrada."); }

// Empty both for a body that fails to parse and for valid JSON that is not an object, such as an
// array, so callers need a single check for their 400.
std::optional<Json> objectBody(const RecordedRequest& request) {
  try {
    Json body = request.json();
    if (body.is_object()) return body;
  } catch (const nlohmann::json::exception&) {
  }
  return std::nullopt;
}

// Media links are built on the host name the client itself used, so they lead back to this backend
// from wherever it was reached.
std::string hostOf(const RecordedRequest& request) { return "http://" + request.header("Host").value_or("127.0.0.1"); }

// Handlers run on the backend's thread: every read and change holds the lock.
class TrackStore {
 public:
  // Runs before any route exists, so it needs no lock. Tracks come first because seed() rates each
  // row against its track, and a track not yet in the list would give a rate of 0.
  TrackStore() {
    Track vendas;
    vendas.id = "track-vendas";
    vendas.title = "Vendas consultivas";
    vendas.description = "Escuta ativa e proposta de valor em três passos.";
    vendas.modules = {{"demo-acme-2", 1}, {"demo-acme-3", 2}};
    vendas.targetedDepartments = {"Vendas"};
    vendas.deadlineDays = 30;
    vendas.rewardCoinsBonus = 50;
    tracks_.push_back(vendas);

    Track integracao;
    integracao.id = "track-integracao";
    integracao.title = "Integração Acme";
    integracao.description = "Os primeiros passos de quem chega à Acme.";
    // The last module waits for the one before it. "b2b-user" has only done "demo-acme-3", so
    // "demo-acme-4" is locked until "demo-acme-1" is done.
    integracao.modules = {{"demo-acme-3", 1}, {"demo-acme-2", 2}, {"demo-acme-1", 3}, {"demo-acme-4", 4, true}};
    integracao.deadlineDays = 14;
    integracao.rewardCoinsBonus = 100;
    tracks_.push_back(integracao);

    Track seguranca;
    seguranca.id = "track-seguranca";
    seguranca.title = "Segurança no trabalho (NR-10)";
    seguranca.description = "EPI e boas práticas, com avaliação prática do gestor.";
    seguranca.modules = {{"demo-acme-1", 1}, {"demo-acme-3", 2, true}};
    seguranca.rewardCoinsBonus = 80;
    seguranca.requiresManagerSignoff = true;
    tracks_.push_back(seguranca);

    Track lideranca;
    lideranca.id = "track-lideranca";
    lideranca.title = "Liderança de equipes";
    lideranca.description = "Para quem conduz pessoas.";
    lideranca.modules = {{"demo-acme-4", 1}};
    lideranca.targetedUsers = {"b2b-mgr"};
    tracks_.push_back(lideranca);

    seed("b2b-user", "track-integracao", {"demo-acme-3"}, "");
    seed("b2b-user", "track-seguranca", {"demo-acme-1", "demo-acme-3"}, "pending");
    seed("b2b-eva", "track-seguranca", {"demo-acme-1", "demo-acme-3"}, "approved");
    seed("b2b-sergio", "track-seguranca", {"demo-acme-1", "demo-acme-3"}, "pending");
    // Fábio finished the onboarding before its last two modules were added.
    seed("b2b-fabio", "track-integracao", {"demo-acme-3", "demo-acme-2"}, "");
    // Set after seeding, because rate() sees two of four modules done and leaves the flag false.
    // Later calls keep it, so this row stays at 0.5 and complete.
    progressOf("b2b-fabio", "track-integracao").isFullyCompleted = true;
    // A learner whose account was removed since.
    seed("", "track-integracao", {"demo-acme-3"}, "");
  }

  void install(TestBackend& backend, const std::shared_ptr<TrackStore>& self) {
    // Wraps a member function as a backend handler. Each closure owns a share of the store, which
    // therefore lives as long as the routes do. The lock covers the whole call, and std::mutex is
    // not recursive, so no method reached from a handler may lock it again.
    auto route = [&](const char* method, const char* pattern, Reply (TrackStore::*handler)(const RecordedRequest&)) {
      backend.onHandler(method, pattern, [self, handler](const RecordedRequest& r) {
        std::lock_guard lock(self->mutex_);
        return ((*self).*handler)(r);
      });
    };
    // Fixed paths after the ":id" ones: the route added last wins.
    route("GET", "/api/tracks/:id", &TrackStore::details);
    route("GET", "/api/tracks/my-tracks", &TrackStore::myTracks);
    route("POST", "/api/tracks/:id/join", &TrackStore::join);
    route("GET", "/api/b2b/tracks", &TrackStore::companyTracks);
    route("POST", "/api/b2b/tracks", &TrackStore::create);
    route("PUT", "/api/b2b/tracks/:id", &TrackStore::update);
    route("DELETE", "/api/b2b/tracks/:id", &TrackStore::remove);
    route("GET", "/api/b2b/tracks/:id/progress", &TrackStore::report);
    route("GET", "/api/b2b/tracks/pending-signoffs", &TrackStore::pendingSignoffs);
    route("POST", "/api/b2b/tracks/progress/:id/signoff", &TrackStore::signoff);
  }

 private:
  // The sign-off has to be stored before rate() runs, because it decides between the 0.95 stop and
  // full completion. With both modules done, "pending" gives 0.95 and "approved" gives 1.0.
  void seed(const std::string& userId, const std::string& trackId, std::vector<std::string> completed,
            std::string signoff) {
    Progress& p = progressOf(userId, trackId);
    p.completedVideos = std::move(completed);
    p.signoff = std::move(signoff);
    if (p.signoff == "approved") p.notes = "Procedimento seguido à risca.";
    rate(p);
  }

  // Null when no track has the id. The pointer goes into the vector, so adding or erasing a track
  // invalidates it.
  Track* find(const std::string& id) {
    for (Track& t : tracks_) {
      if (t.id == id) return &t;
    }
    return nullptr;
  }

  Progress* findProgress(const std::string& userId, const std::string& trackId) {
    for (Progress& p : progress_) {
      if (p.userId == userId && p.trackId == trackId) return &p;
    }
    return nullptr;
  }

  // Finds the row or creates it, which keeps one row for each pair of user and track. The
  // reference is good only until the next row is added, since the vector may then move its
  // elements.
  Progress& progressOf(const std::string& userId, const std::string& trackId) {
    if (Progress* p = findProgress(userId, trackId)) return *p;
    Progress p;
    // This id is what the sign-off route takes, for example "progress-b2b-user-track-seguranca".
    // An empty user id becomes "removed".
    p.id = "progress-" + (userId.empty() ? std::string("removed") : userId) + "-" + trackId;
    p.userId = userId;
    p.trackId = trackId;
    progress_.push_back(std::move(p));
    return progress_.back();
  }

  // Accepts null, meaning a learner without a progress row, and then reports nothing as done.
  static bool done(const Progress* p, const std::string& videoId) {
    return p && std::find(p->completedVideos.begin(), p->completedVideos.end(), videoId) != p->completedVideos.end();
  }

  // A track that needs a sign-off stops at 0.95 until the manager approves.
  // A completion once earned stays (its reward was paid), even when the
  // track gains modules later.
  void rate(Progress& p) {
    const Track* t = find(p.trackId);
    // A missing track counts as having no modules, which leads to a rate of 0 below and avoids
    // dividing by zero.
    const std::size_t total = t ? t->modules.size() : 0;
    std::size_t completed = 0;
    if (t) {
      for (const Module& m : t->modules) completed += done(&p, m.videoId) ? 1 : 0;
    }
    // An empty track is never done, although zero of zero modules are open.
    const bool allDone = total > 0 && completed == total;
    if (allDone && t->requiresManagerSignoff && p.signoff != "approved") {
      // Only an empty sign-off turns into "pending". A rejected one stays rejected, so rating the
      // row again does not put it back in the manager's queue.
      if (p.signoff.empty()) p.signoff = "pending";
      p.progressRate = 0.95;
      p.isFullyCompleted = false;
    } else {
      // One of four modules done gives 0.25. The flag is only ever raised in this branch, so a
      // finished learner whose track grows from two to three modules drops to about 0.67 but stays
      // complete.
      p.progressRate = total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
      p.isFullyCompleted = allDone || p.isFullyCompleted;
    }
  }

  // Either list is enough to match. "track-vendas" reaches "b2b-user" through the department
  // "Vendas", while "track-lideranca" reaches "b2b-mgr" by user id. Someone unknown or without a
  // department can match by user id alone.
  static bool targets(const Track& t, const std::string& userId) {
    if (t.targetedDepartments.empty() && t.targetedUsers.empty()) return true;
    if (std::find(t.targetedUsers.begin(), t.targetedUsers.end(), userId) != t.targetedUsers.end()) return true;
    const Person* person = personOf(userId);
    return person && person->department &&
           std::find(t.targetedDepartments.begin(), t.targetedDepartments.end(), person->department) !=
               t.targetedDepartments.end();
  }

  static Json clipRecord(const Clip& c, const std::string& host) {
    return Json{{"public_id", c.id},
                {"url", host + "/media/" + c.id + (c.requiresPoa ? ".60s" : "") + ".mp4"},
                {"thumbnailUrl", nullptr},
                {"titulo", c.title},
                {"tags", Json::array({c.tag})},
                {"isLocked", c.isLocked},
                {"hasQuiz", c.hasQuiz},
                {"requiresPoa", c.requiresPoa},
                {"company_id", kAcme}};
  }

  // The track as `learner` sees it (none: as the console sees it).
  Json record(const Track& t, const std::optional<std::string>& learner, const std::string& host) {
    const Progress* progress = learner ? findProgress(*learner, t.id) : nullptr;
    Json videos = Json::array();
    for (std::size_t i = 0; i < t.modules.size(); ++i) {
      const Module& m = t.modules[i];
      const Clip* clip = clipOf(m.videoId);
      // A clip from the table is expanded into its record under "videoId"; any other id is sent as
      // a bare string, so readers have to accept both forms.
      Json entry = Json{{"videoId", clip ? clipRecord(*clip, host) : Json(m.videoId)}, {"order", m.order}};
      if (learner) {
        entry["isCompleted"] = done(progress, m.videoId);
        // This lock follows the learner's progress and is separate from the clip's own "isLocked"
        // inside the record. Testing i == 0 first keeps i - 1 from wrapping around on the first
        // module.
        entry["isLocked"] = m.needsPrevious && (i == 0 || !done(progress, t.modules[i - 1].videoId));
      }
      videos.push_back(std::move(entry));
    }
    Json out = {{"_id", t.id},
                {"title", t.title},
                {"description", t.description},
                {"thumbnail", t.thumbnail},
                {"videos", std::move(videos)},
                {"targetedDepartments", t.targetedDepartments},
                {"targetedUsers", t.targetedUsers},
                {"deadlineDays", t.deadlineDays ? Json(*t.deadlineDays) : Json()},
                {"rewardCoinsBonus", t.rewardCoinsBonus},
                {"isActive", t.isActive},
                {"requiresManagerSignoff", t.requiresManagerSignoff},
                {"company_id", kAcme}};
    // Sent only to a learner who has a row, so a missing "progress" means the track was not
    // joined.
    if (progress) {
      out["progress"] = Json{{"_id", progress->id},
                             {"completedVideos", progress->completedVideos},
                             {"progressRate", progress->progressRate},
                             {"isFullyCompleted", progress->isFullyCompleted}};
    }
    // Company figures for the console. Rows of removed accounts count too: "track-integracao"
    // starts with three rows, one of them complete, so its rate is one third.
    if (!learner) {
      std::int64_t enrolled = 0;
      std::int64_t completed = 0;
      for (const Progress& p : progress_) {
        if (p.trackId != t.id) continue;
        ++enrolled;
        completed += p.isFullyCompleted ? 1 : 0;
      }
      out["enrolledCount"] = enrolled;
      out["complianceRate"] = enrolled == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(enrolled);
    }
    return out;
  }

  // Members without a value are left out, not sent as null, and an id outside the table yields a
  // record with nothing but "_id".
  static Json personRecord(const std::string& userId) {
    const Person* p = personOf(userId);
    if (!p) return Json{{"_id", userId}};
    Json record{{"_id", p->id}, {"fullName", p->fullName}, {"username", p->username}, {"email", p->email}};
    if (p->department) record["department"] = p->department;
    if (p->region) record["region"] = p->region;
    return record;
  }

  // A progress row as the console reads it; no "userId" once the account is gone.
  static Json progressRow(const Progress& p) {
    Json row{{"_id", p.id}};
    if (!p.userId.empty()) row["userId"] = personRecord(p.userId);
    return row;
  }

  // ---- Learner -----------------------------------------------------------------

  Track* visibleTo(const Caller& who, const std::string& id) {
    Track* t = find(id);
    if (!t || !who.acme || !t->isActive || !targets(*t, who.id)) return nullptr;
    return t;
  }

  Reply myTracks(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (!who) return unauthorized();
    Json list = Json::array();
    for (const Track& t : tracks_) {
      if (visibleTo(*who, t.id)) list.push_back(record(t, who->id, hostOf(request)));
    }
    return Reply::json(200, list);
  }

  Reply details(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (!who) return unauthorized();
    const Track* t = visibleTo(*who, request.params.at("id"));
    if (!t) return trackNotFound();
    return Reply::json(200, record(*t, who->id, hostOf(request)));
  }

  Reply join(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (!who) return unauthorized();
    const Track* t = visibleTo(*who, request.params.at("id"));
    if (!t) return trackNotFound();
    // Must be read before progressOf(), which creates the row. The first join answers 201 and a
    // repeated one 200 with the same row, its progress kept.
    const bool already = findProgress(who->id, t->id) != nullptr;
    Progress& p = progressOf(who->id, t->id);
    rate(p);
    return Reply::json(already ? 200 : 201, Json{{"_id", p.id},
                                                 {"userId", p.userId},
                                                 {"trackId", p.trackId},
                                                 {"completedVideos", p.completedVideos},
                                                 {"progressRate", p.progressRate},
                                                 {"isFullyCompleted", p.isFullyCompleted}});
  }

  // ---- Console -----------------------------------------------------------------

  std::optional<Reply> refuseUnlessManager(const std::optional<Caller>& who) const {
    if (!who) return unauthorized();
    if (!who->manages) return forbidden();
    return std::nullopt;
  }

  Reply companyTracks(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    Json list = Json::array();
    if (who->acme) {
      for (const Track& t : tracks_) list.push_back(record(t, std::nullopt, hostOf(request)));
    }
    return Reply::json(200, list);
  }

  // Applies the members of `body` that a track has; a refusal for a bad one.
  std::optional<Reply> apply(const Json& body, Track& t) {
    auto text = [&](const char* key, std::string& into) {
      auto it = body.find(key);
      if (it == body.end() || it->is_null()) return true;
      if (!it->is_string()) return false;
      into = it->get<std::string>();
      return true;
    };
    auto texts = [&](const char* key, std::vector<std::string>& into) {
      auto it = body.find(key);
      if (it == body.end() || it->is_null()) return true;
      if (!it->is_array()) return false;
      // Collected aside, so a list with one bad element leaves the target as it was.
      std::vector<std::string> values;
      for (const Json& v : *it) {
        if (!v.is_string()) return false;
        values.push_back(v.get<std::string>());
      }
      into = std::move(values);
      return true;
    };
    if (!text("title", t.title) || !text("description", t.description) || !text("thumbnail", t.thumbnail) ||
        !texts("targetedDepartments", t.targetedDepartments) || !texts("targetedUsers", t.targetedUsers)) {
      return error(400, "Campo inválido.");
    }
    if (auto it = body.find("rewardCoinsBonus"); it != body.end() && !it->is_null()) {
      if (!it->is_number_integer()) return error(400, "Bônus inválido.");
      t.rewardCoinsBonus = it->get<std::int64_t>();
    }
    if (auto it = body.find("deadlineDays"); it != body.end()) {
      if (it->is_null()) {
        t.deadlineDays.reset();
      } else if (it->is_number_integer()) {
        t.deadlineDays = it->get<std::int64_t>();
      } else {
        return error(400, "Prazo inválido.");
      }
    }
    if (auto it = body.find("isActive"); it != body.end() && !it->is_null()) {
      if (!it->is_boolean()) return error(400, "Campo inválido.");
      t.isActive = it->get<bool>();
    }
    if (auto it = body.find("requiresManagerSignoff"); it != body.end() && !it->is_null()) {
      if (!it->is_boolean()) return error(400, "Campo inválido.");
      t.requiresManagerSignoff = it->get<bool>();
    }
    if (auto it = body.find("videos"); it != body.end() && !it->is_null()) {
      if (!it->is_array()) return error(400, "Vídeos inválidos.");
      std::vector<Module> modules;
      for (const Json& v : *it) {
        auto id = v.is_object() ? v.find("videoId") : v.end();
        // Any id the catalogue may hold ("_id" or public id): kept as sent.
        if (!v.is_object() || id == v.end() || !id->is_string() || id->get<std::string>().empty()) {
          return error(400, "Vídeo inválido.");
        }
        Module m;
        m.videoId = id->get<std::string>();
        auto order = v.find("order");
        // Without a usable "order" a video takes its position in the list, counted from 1: the
        // third one sent gets 3.
        m.order = order != v.end() && order->is_number_integer() ? order->get<std::int64_t>()
                                                                 : static_cast<std::int64_t>(modules.size()) + 1;
        modules.push_back(std::move(m));
      }
      // Stable, so videos with equal order numbers stay as they were sent. The sequence matters
      // because unlocking looks at the module just before.
      std::stable_sort(modules.begin(), modules.end(),
                       [](const Module& a, const Module& b) { return a.order < b.order; });
      t.modules = std::move(modules);
    }
    // Checked last, on the resulting track: a new track needs a title in the body, while an update
    // may omit it but not blank it.
    if (t.title.empty()) return error(400, "O título é obrigatório.");
    return std::nullopt;
  }

  Reply create(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    if (!who->acme) return forbidden();
    auto body = objectBody(request);
    if (!body) return error(400, "Corpo inválido.");
    Track t;
    // The counter only goes up, even when the body is then refused, so an id is not handed out
    // again after its track is deleted.
    t.id = "track-new-" + std::to_string(++created_);
    if (auto refused = apply(*body, t)) return *refused;
    tracks_.push_back(t);
    return Reply::json(201, record(tracks_.back(), std::nullopt, hostOf(request)));
  }

  Reply update(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    Track* t = who->acme ? find(request.params.at("id")) : nullptr;
    if (!t) return trackNotFound();
    auto body = objectBody(request);
    if (!body) return error(400, "Corpo inválido.");
    // Edits a copy and assigns it only once the whole body is accepted, so a refused update
    // changes nothing.
    Track changed = *t;
    if (auto refused = apply(*body, changed)) return *refused;
    *t = std::move(changed);
    // New modules or a changed sign-off rule alter what counts as complete, so each learner's
    // figures on this track are derived again before the reply reads them.
    for (Progress& p : progress_) {
      if (p.trackId == t->id) rate(p);
    }
    return Reply::json(200, record(*t, std::nullopt, hostOf(request)));
  }

  Reply remove(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    const std::string id = request.params.at("id");
    if (!who->acme || !find(id)) return trackNotFound();
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.id == id; }),
                  tracks_.end());
    // Progress goes with its track, so the rows left behind never point at a deleted one.
    progress_.erase(
        std::remove_if(progress_.begin(), progress_.end(), [&](const Progress& p) { return p.trackId == id; }),
        progress_.end());
    return Reply::json(200, Json{{"message", "Trilha excluída."}});
  }

  Reply report(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    const Track* t = who->acme ? find(request.params.at("id")) : nullptr;
    if (!t) return trackNotFound();
    Json rows = Json::array();
    for (const Progress& p : progress_) {
      if (p.trackId != t->id) continue;
      Json row = progressRow(p);
      row["trackId"] = p.trackId;
      row["completedVideos"] = p.completedVideos;
      row["progressRate"] = p.progressRate;
      row["isFullyCompleted"] = p.isFullyCompleted;
      rows.push_back(std::move(row));
    }
    return Reply::json(200, rows);
  }

  // Lists rows in the state that signoff() accepts; each "_id" is the id to post there. A manager
  // from another company gets an empty list, not an error.
  Reply pendingSignoffs(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    Json list = Json::array();
    if (!who->acme) return Reply::json(200, list);
    for (const Progress& p : progress_) {
      const Track* t = find(p.trackId);
      if (!t || p.signoff != "pending") continue;
      Json row = progressRow(p);
      row["trackId"] = Json{{"_id", t->id}, {"title", t->title}};
      row["progressRate"] = p.progressRate;
      row["isFullyCompleted"] = p.isFullyCompleted;
      row["managerSignoff"] = Json{{"status", "pending"}};
      list.push_back(std::move(row));
    }
    return Reply::json(200, list);
  }

  Reply signoff(const RecordedRequest& request) {
    auto who = callerOf(request);
    if (auto refused = refuseUnlessManager(who)) return *refused;
    const std::string id = request.params.at("id");
    auto found = std::find_if(progress_.begin(), progress_.end(), [&](const Progress& p) { return p.id == id; });
    // Only a pending row can be decided, so a second decision on the same row gets this 404. The
    // check precedes the reading of the body, so an unknown id is a 404 whatever was sent.
    if (!who->acme || found == progress_.end() || found->signoff != "pending") {
      return error(404, "Homologação não encontrada.");
    }
    auto body = objectBody(request);
    auto approved = body ? body->find("approved") : Json::iterator();
    auto notes = body ? body->find("notes") : Json::iterator();
    // Testing `body` first matters: without one the iterators are placeholders that must not be
    // compared. Both members are required, though the notes may be an empty string.
    if (!body || approved == body->end() || !approved->is_boolean() || notes == body->end() || !notes->is_string()) {
      return error(400, "Informe \"approved\" e \"notes\".");
    }
    found->signoff = approved->get<bool>() ? "approved" : "rejected";
    found->notes = notes->get<std::string>();
    // Applies the decision: with all modules done, approval lifts the row from 0.95 to 1.0 and
    // completes it, while a rejection leaves it at 0.95.
    rate(*found);
    return Reply::json(200, Json{{"message", "Homologação registrada."}, {"status", found->signoff}});
  }

  // Guards the members below. It is taken in the route wrapper, not in the methods.
  std::mutex mutex_;
  std::vector<Track> tracks_;
  std::vector<Progress> progress_;
  std::int64_t created_ = 0;
};

}  // namespace
}  // namespace track_demo

void installTrackSampleData(TestBackend& backend) {
  // The store is handed to its own install() so that the handlers can share ownership; they keep
  // it alive after this function returns.
  auto store = std::make_shared<track_demo::TrackStore>();
  store->install(backend, store);
}

}  // namespace quorlen::test
