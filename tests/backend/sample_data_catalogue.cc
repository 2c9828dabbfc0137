/*
 * Serves an in-memory video catalogue for three demo tenants, with its feeds, uploads, quizzes,
 * attention checkpoints, comments and audit log, as handlers on a TestBackend. One CatalogueDemo
 * holds the state: its constructor fills it, install() registers the routes, and each route locks
 * the mutex before running its handler. A handler typically reads the caller from the bearer
 * token, validates the JSON body, finds the video, changes it and answers with JSON. Free
 * functions at the end let other sample data reach the catalogue of a given backend through a
 * registry, which works only once installCatalogueSampleData has run for that backend.
 */
#include "tests/backend/sample_data_catalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Only the inline defaults are used: the backend does not link the app module.
#include "app/core/app_settings.h"
#include "tests/backend/demo_video_shelf.h"
#include "tests/backend/moderation_store.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

// The demo tenants of installSampleData, by key, and their companies.
struct DemoTenant {
  // Compared exactly with the "x-api-key" header in tenantOf().
  std::string apiKey;
  // Goes out as "company_id" in video records and as "companyId" in audit entries;
  // addFromElsewhere() looks a tenant up by it.
  std::string companyId;
};

// Who a demo bearer token names: "demo-token-<id>", where the id's prefix is
// the tenant and its suffix the role ("social-user", "b2b-mgr", "niche-adm").
struct Caller {
  // The whole text after the token prefix, also used as the key of history_, progress_ and a
  // video's likedBy.
  std::string id;
  std::string role;
  // Index into CatalogueDemo::tenants_. It stays 0, the public tenant, unless the id starts with
  // "b2b-" (1) or "niche-" (2).
  std::size_t tenant = 0;
  bool manages() const { return role == "manager" || role == "admin"; }
};

// One stored video. Optional members that are empty go out as JSON null in record(), except
// dynamicProduct, whose key is then left out, and mediaUrl, which is replaced by an address on
// this backend.
struct DemoVideo {
  std::string id;
  std::size_t tenant = 0;
  std::string title;
  std::vector<std::string> tags;
  std::string creatorId;
  std::string creatorName;
  // A running total that begins at the seeded number, so it is not the size of likedBy; like()
  // moves both by one together.
  std::int64_t likes = 0;
  // Kept beside the comments list, not computed from it. Code that adds a comment has to raise
  // this too, as postComment() does.
  std::int64_t commentsCount = 0;
  std::int64_t views = 0;
  bool assigned = false;
  bool ugc = false;
  bool isVisible = true;
  bool allowComments = true;
  // Stored and returned as the text that was given, without parsing: both a full time stamp and a
  // bare date such as "2031-03-05" occur in the seeds.
  std::optional<std::string> dueDate;
  std::optional<std::string> shoppableLink;
  std::optional<Json> dynamicProduct;   // the shop's product the video sells
  std::optional<std::string> mediaUrl;  // as uploaded; none: the demo's own address
  // The demo's own address ends in it: ".mp4", or a clip of another kind
  // (".silent.mp4": no sound, indexed at its end; ".webm").
  std::string clipEnding = ".mp4";
  std::optional<std::string> thumbnailUrl;
  // User ids. managedFromElsewhere() goes through them to count who has yet to finish the video.
  Json restrictedToUsers = Json::array();
  Json targetedDepartments = Json::array();
  Json targetedRegions = Json::array();
  std::optional<std::string> prerequisiteVideoId;
  Json translations = Json::array();  // addresses starting with "/" are on the backend's host
  std::optional<std::string> descriptiveSubtitlesPath;
  std::optional<std::string> audioDescriptionPath;
  bool isLocked = false;
  // Proof of attention; such videos play the minute-long clip
  // ("/media/<id>.60s.mp4"), long enough for a checkpoint.
  bool requiresPoa = false;
  // An array of {"text", "options", "correctIndex"}, the index counting from 0. The learner's
  // routes treat an empty array like no quiz and answer 404.
  std::optional<Json> quiz;    // the questions
  // While it is set and quiz is empty, the record says "hasQuiz": true although the quiz routes
  // answer 404.
  bool staleQuizFlag = false;  // "hasQuiz" without a stored quiz, until a save or removal
  // The ids of callers whose like currently stands; a set, so one caller counts once.
  std::set<std::string> likedBy;
  Json comments = Json::array();
};

// What one learner did with one video's quiz and attention checkpoints.
struct LearnerProgress {
  // Counts only failed submissions. A pass leaves it as it is, so it can be read as the tries
  // needed before the pass.
  std::int64_t failedAttempts = 0;
  bool quizPassed = false;
  // Shared by submitQuiz() and registerHistory(): whichever meets its conditions first sets it,
  // and the other then reports no new certificate.
  bool certificateIssued = false;
  bool poaCertified = false;
  std::optional<std::string> poaCertifiedAt;
  // The best viewing so far, from 0 to 100, unlike the history's completionRate, which runs from 0
  // to 1.
  double watchedPercentage = 0.0;
  // Belongs to the same viewing as watchedPercentage; the two are replaced together, never summed
  // over viewings.
  std::int64_t totalWatchTimeSeconds = 0;
  // One entry for each questionId, in the order they were first answered.
  Json checkpoints = Json::array();
};

// The demo accounts of installSampleData, as comments and reports name them.
struct DemoPerson {
  const char* id;
  const char* username;
  const char* email;
  const char* department;  // may be null
};

// Supplies names, e-mails and departments only. It is not a list of who may sign in: caller()
// takes any non-empty id after the token prefix, and an id missing here is shown by the id itself.
constexpr DemoPerson kPeople[] = {
    {"social-user", "ana", "ana@quorlen.demo", nullptr},       {"social-mgr", "marcos", "marcos@quorlen.demo", nullptr},
    {"social-adm", "operador", "admin@quorlen.demo", nullptr}, {"b2b-user", "bruno", "bruno@acme.demo", "Vendas"},
    {"b2b-mgr", "carla", "carla@acme.demo", nullptr},          {"b2b-adm", "diego", "diego@acme.demo", nullptr},
    {"niche-user", "nina", "nina@chefclub.demo", nullptr},     {"niche-mgr", "otavio", "otavio@chefclub.demo", nullptr},
    {"niche-adm", "paula", "paula@chefclub.demo", nullptr},
};

// Returns null for an id outside kPeople, so callers need a fallback. The pointer refers to the
// constant table and stays valid for the whole run.
const DemoPerson* person(const std::string& id) {
  for (const auto& p : kPeople) {
    if (id == p.id) return &p;
  }
  return nullptr;
}

constexpr const char* kTokenPrefix = "Bearer demo-token-";

// Folds only the ASCII letters A to Z. The bytes of accented UTF-8 letters lie outside that range
// and pass unchanged, so text is never damaged, but "PÃO" becomes "pÃo" and does not equal "pão".
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// Compares with the folding of lower(), so "epi" is found in "uso de EPI". An empty part is found
// in every text; callers that want no match for it have to test first.
bool containsText(const std::string& text, const std::string& part) {
  return lower(text).find(lower(part)) != std::string::npos;
}

// The current UTC time minus `back`, to the second, with the milliseconds fixed at ".000".
// isoNow(std::chrono::hours(24)) is this time yesterday. The fixed width means that sorting these
// strings also sorts them by time.
std::string isoNow(std::chrono::hours back = std::chrono::hours(0)) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - back);
  std::tm utc{};
  // gmtime_r fills the caller's own struct, where gmtime would share a static one between threads;
  // isoNow() runs both in the constructor and in handlers on the backend's thread.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

Reply error(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }
Reply unauthorized() { return error(401, "Token inválido ou expirado."); }
Reply forbidden() { return error(403, "Acesso negado."); }
Reply notFound() { return error(404, "Vídeo não encontrado."); }

// Gives a value only for a body that parses to a JSON object. Malformed text and other JSON, such
// as an array, both become nullopt, so handlers can turn them into a 4xx answer instead of letting
// an exception out.
std::optional<Json> bodyOf(const RecordedRequest& request) {
  try {
    Json body = request.json();
    if (body.is_object()) return body;
  } catch (const nlohmann::json::exception&) {
  }
  return std::nullopt;
}

// Missing, null and non-string members all give nullopt, while an empty string is returned as it
// is; handlers that need content test empty() as well.
std::optional<std::string> textMember(const Json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A member of another type counts as absent: "isVisible": "false" is a string, so the fallback is
// used.
bool flagMember(const Json& body, const char* name, bool fallback) {
  auto it = body.find(name);
  return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// All or nothing: ["a", 1] gives nullopt rather than a shortened list. An empty array gives an
// empty vector, which callers can tell apart from a missing member.
std::optional<std::vector<std::string>> textsMember(const Json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& item : *it) {
    if (!item.is_string()) return std::nullopt;
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

// Handlers run on the backend's own thread: every read and change of the
// demo state holds the lock.
class CatalogueDemo {
 public:
  // Builds the seeds before any route exists, so no lock is needed. A reference returned by add()
  // is used only until the next add(), which may move every video; keep the changes to one video
  // directly after its own add().
  CatalogueDemo() {
    // The order matters: caller() gives "b2b-" ids tenant 1 and "niche-" ids tenant 2, the add()
    // calls below pass the same numbers, and demoVideoShelf() takes the index too. The first key
    // comes from the app's own default settings, so both sides agree on it.
    tenants_ = {{app::AppSettings{}.publicTenantKey, "default"},
                {"DEMO_B2B_ACME_KEY", "company-acme"},
                {"DEMO_NICHE_CHEF_KEY", "company-chef"}};

    add(0, "demo-social-1", "Pão caseiro em 5 minutos", {"culinária", "rápido"}, "social-user", "ana", 128, 12, 1540);
    add(0, "demo-social-2", "Produtividade no home office", {"produtividade", "trabalho"}, "social-mgr", "marcos", 64,
        5, 820);
    add(0, "demo-social-3", "Como a inteligência artificial aprende", {"tecnologia", "ai_generated"}, "social-mgr",
        "marcos", 201, 33, 4210);

    DemoVideo& safety =
        add(1, "demo-acme-1", "Segurança no trabalho: uso de EPI", {"segurança"}, "b2b-mgr", "carla", 18, 2, 97);
    safety.assigned = true;
    // One question checkpoint at 30 s, drawn from the quiz below.
    safety.requiresPoa = true;
    safety.dueDate = "2030-06-30T23:59:59.000Z";
    safety.quiz = Json::array(
        {question("Quando o capacete deve ser usado?", {"Sempre na área de obras", "Só quando chove", "Nunca"}, 0),
         question("Quem fornece o EPI?", {"O próprio funcionário", "A empresa", "O cliente"}, 1),
         question("EPI danificado deve ser…", {"Usado assim mesmo", "Guardado", "Substituído"}, 2)});
    // Every track the player offers: a dub, subtitles only, SDH and audio description.
    safety.translations = Json::array({{{"lang", "en"},
                                        {"transcript", "Safety at work: using PPE"},
                                        {"subtitlesUrl", "/media/demo-acme-1.en.vtt"},
                                        {"audioUrl", "/media/demo-acme-1.en.mp3"}},
                                       {{"lang", "es"},
                                        {"transcript", "Seguridad en el trabajo: uso de EPI"},
                                        {"subtitlesUrl", "/media/demo-acme-1.es.vtt"},
                                        {"audioUrl", ""}}});
    safety.descriptiveSubtitlesPath = "/media/demo-acme-1.sdh.vtt";
    safety.audioDescriptionPath = "/media/demo-acme-1.ad.mp3";
    DemoVideo& sales =
        add(1, "demo-acme-2", "Técnicas de vendas consultivas", {"vendas"}, "b2b-mgr", "carla", 9, 1, 61);
    sales.assigned = true;
    // No quiz: a presence check at 30 s.
    sales.requiresPoa = true;
    sales.comments.push_back(comment("b2b-mgr", "carla", "Pratiquem a escuta ativa nesta semana!", 20));
    // A screen recording: no sound track, as cameras write MP4 (index last).
    add(1, "demo-acme-3", "Boas-vindas à Acme Academy", {"onboarding"}, "b2b-adm", "diego", 25, 4, 140).clipEnding =
        ".silent.mp4";
    // Opens once its prerequisite is done; the feed shows it locked.
    DemoVideo& leadership =
        add(1, "demo-acme-4", "Liderança de equipes: módulo avançado", {"liderança"}, "b2b-mgr", "carla", 4, 0, 12);
    leadership.isLocked = true;
    // The learning hub's natural order, tag search and due dates: one past,
    // one future (a date alone), and demo-acme-2 without any.
    DemoVideo& electrical = add(1, "demo-acme-5", "Aula 2: Segurança em instalações elétricas", {"NR-10", "segurança"},
                                "b2b-mgr", "carla", 6, 0, 40);
    electrical.assigned = true;
    // Worked out when the catalogue is built, so the video is three days overdue at that moment,
    // whatever the date of the run.
    electrical.dueDate = isoNow(std::chrono::hours(72));
    DemoVideo& firstAid =
        add(1, "demo-acme-6", "Aula 10: Primeiros socorros", {"segurança"}, "b2b-mgr", "carla", 3, 0, 22);
    firstAid.assigned = true;
    firstAid.dueDate = "2031-03-05";

    DemoVideo& risotto = add(2, "demo-chef-1", "Risoto de cogumelos passo a passo", {"receitas", "italiana"},
                             "niche-mgr", "otavio", 310, 41, 5120);
    risotto.shoppableLink = "https://loja.chefclub.demo/panela-risoto";
    risotto.dynamicProduct = Json{{"id", "chef-p3"}, {"name", "Panela de Risoto Antiaderente"}};
    add(2, "demo-chef-2", "Afiando facas como um profissional", {"técnicas"}, "niche-mgr", "otavio", 145, 17, 2300)
        .clipEnding = ".webm";
    add(2, "demo-chef-3", "Molho de tomate da nonna", {"receitas"}, "niche-adm", "paula", 88, 9, 990);

    // Shelf videos come after the hand-written ones, and lists keep the order of videos_, so they
    // fill the later pages of a feed. Members not copied here keep the defaults of DemoVideo.
    for (std::size_t tenant = 0; tenant < tenants_.size(); ++tenant) {
      for (ShelfVideo& s : demoVideoShelf(tenant)) {
        DemoVideo& v =
            add(tenant, s.id, s.title, s.tags, s.creatorId, s.creatorName, s.likes, s.commentsCount, s.views);
        v.assigned = s.assigned;
        v.ugc = s.ugc;
        v.allowComments = s.allowComments;
      }
    }

    // Bruno finished the welcome video two days ago; his assigned ones are
    // pending. He watched half of "Aula 2" yesterday (the hub resumes it),
    // after a first short try three days ago.
    history_["b2b-user"] = Json::array({Json{{"videoId", "demo-acme-5"},
                                             {"videoDetails", nullptr},
                                             {"completionRate", 0.5},
                                             {"watchDuration", 95.0},
                                             {"watchedAt", isoNow(std::chrono::hours(24))}},
                                        Json{{"videoId", "demo-acme-3"},
                                             {"videoDetails", nullptr},
                                             {"completionRate", 1.0},
                                             {"watchDuration", 95.0},
                                             {"watchedAt", isoNow(std::chrono::hours(48))}},
                                        Json{{"videoId", "demo-acme-5"},
                                             {"videoDetails", nullptr},
                                             {"completionRate", 0.2},
                                             {"watchDuration", 38.0},
                                             {"watchedAt", isoNow(std::chrono::hours(72))}}});

    // Oldest first, 30, 29 and 5 hours ago, because audit() appends at the end and auditFor()
    // reads the array backwards to give the newest first.
    audit_ = Json::array({auditEntry("LOGIN", "carla@acme.demo", "company-acme", isoNow(std::chrono::hours(30))),
                          auditEntry("VIDEO_UPLOAD", "carla@acme.demo", "company-acme", isoNow(std::chrono::hours(29))),
                          auditEntry("LOGIN", "otavio@chefclub.demo", "company-chef", isoNow(std::chrono::hours(5)))});
  }

  // The video `request` names by ":id" as its caller may manage it, else the
  // status of the refusal.
  std::variant<CatalogueManagedVideo, int> managedFromElsewhere(const RecordedRequest& request) {
    // Takes the lock itself, since calls arrive through the free functions and not through a
    // route. The mutex is not recursive, so no handler of this class may call this method or the
    // two that follow.
    std::lock_guard lock(mutex_);
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return refused->status;
    CatalogueManagedVideo found{v->id, v->title, v->dueDate.has_value(), 0};
    for (const auto& user : v->restrictedToUsers) {
      // Ids of another type cannot name a learner and are left out of the count.
      if (!user.is_string()) continue;
      bool finished = false;
      // One full viewing is enough, wherever it stands in the list. For b2b-user, demo-acme-5 has
      // entries of 0.5 and 0.2 and stays pending, while demo-acme-3 has 1.0 and is finished. A
      // user without history yields a null value, which the loop passes over, so that user is
      // pending.
      for (const auto& entry : history_[user.get<std::string>()]) {
        finished = finished || (entry.value("videoId", "") == v->id && entry.value("completionRate", 0.0) >= 1.0);
      }
      // The bool adds 1 or 0. A video restricted to nobody therefore has 0 pending learners.
      found.pendingLearners += !finished;
    }
    return found;
  }

  // Files the video under the tenant whose companyId matches and returns false, storing nothing,
  // when there is none. The creator's id also serves as the creator's name.
  bool addFromElsewhere(const CatalogueAddition& video) {
    std::lock_guard lock(mutex_);
    for (std::size_t tenant = 0; tenant < tenants_.size(); ++tenant) {
      if (tenants_[tenant].companyId != video.companyId) continue;
      DemoVideo& v = add(tenant, video.id, video.title, {"ai_generated"}, video.creatorId, video.creatorId, 0, 0, 0);
      v.mediaUrl = video.mediaUrl;
      // An empty array is not stored, so quiz stays without a value and "hasQuiz" depends on the
      // flag set next.
      if (video.quiz.is_array() && !video.quiz.empty()) v.quiz = video.quiz;
      v.staleQuizFlag = video.staleQuizFlag;
      // The "ai_generated" tag given to add() remains only for a video that is not ugc and brings
      // no tags. A ugc video without tags ends up with an empty list.
      if (!video.tags.empty() || video.ugc) v.tags = video.tags;
      v.ugc = video.ugc;
      v.dueDate = video.dueDate;
      v.targetedDepartments = video.targetedDepartments;
      v.isVisible = video.isVisible;
      return true;
    }
    return false;
  }

  std::optional<Json> describeFromElsewhere(const RecordedRequest& request, const std::string& videoId) {
    std::lock_guard lock(mutex_);
    DemoVideo* v = find(videoId);
    if (!v) return std::nullopt;
    // Goes through record() so that "url" is resolved exactly as in the feed, using the host
    // `request` was sent to.
    Json full = record(*v, request);
    return Json{{"companyId", tenants_[v->tenant].companyId}, {"titulo", full["titulo"]}, {"url", full["url"]}};
  }

  // `self` must own this same object: each registered handler keeps a copy, and these copies keep
  // the catalogue alive as long as the backend holds its handlers.
  void install(TestBackend& backend, const std::shared_ptr<CatalogueDemo>& self) {
    // Fetched before the routes are added, so a delete request finds it in place. The delete
    // handlers still test it for null.
    moderation_ = ModerationStore::of(backend);
    // Wraps a member function so that the lock is held for the whole handler, including the
    // building of the reply. Handlers must therefore not lock mutex_ again, which would deadlock.
    // The inner lambda copies what it needs, as it outlives this call.
    auto route = [&](const char* method, const char* pattern, Reply (CatalogueDemo::*handler)(const RecordedRequest&)) {
      backend.onHandler(method, pattern, [self, handler](const RecordedRequest& r) {
        std::lock_guard lock(self->mutex_);
        return ((*self).*handler)(r);
      });
    };
    // Fixed paths after the ":id" ones: the route added last wins.
    route("GET", "/videos", &CatalogueDemo::listVideos);
    route("POST", "/videos", &CatalogueDemo::uploadVideo);
    route("GET", "/videos/:id", &CatalogueDemo::getVideo);
    route("DELETE", "/videos/:id", &CatalogueDemo::deleteVideo);
    route("GET", "/videos/search", &CatalogueDemo::search);
    route("GET", "/videos/check-title", &CatalogueDemo::checkTitle);
    route("GET", "/videos/following", &CatalogueDemo::followingVideos);
    route("GET", "/videos/user/:userId", &CatalogueDemo::userVideos);
    route("GET", "/history/:userId", &CatalogueDemo::history);
    route("POST", "/history", &CatalogueDemo::registerHistory);
    route("GET", "/notifications/unread-status", &CatalogueDemo::notificationStatus);
    route("GET", "/api/b2b/quiz/:id", &CatalogueDemo::learnerQuiz);
    route("POST", "/api/b2b/quiz/:id/submit", &CatalogueDemo::submitQuiz);
    route("GET", "/api/b2b/quiz/:id/admin", &CatalogueDemo::quizAdmin);
    route("PUT", "/api/b2b/quiz/:id", &CatalogueDemo::updateQuiz);
    route("DELETE", "/api/b2b/quiz/:id", &CatalogueDemo::deleteQuiz);
    route("POST", "/api/b2b/quiz/:id/generate", &CatalogueDemo::generateQuiz);
    route("POST", "/api/b2b/video/:id/translate", &CatalogueDemo::translate);
    route("PATCH", "/api/b2b/video/:id/details", &CatalogueDemo::updateDetails);
    route("PATCH", "/api/b2b/video-access/:id", &CatalogueDemo::updateAccess);
    route("POST", "/api/b2b/videos/batch-delete", &CatalogueDemo::batchDelete);
    route("POST", "/api/b2b/videos/batch-commit", &CatalogueDemo::batchCommit);
    route("GET", "/api/audit-logs", &CatalogueDemo::auditLogs);
    route("GET", "/api/audit-logs/export", &CatalogueDemo::exportAuditLogs);
    route("GET", "/api/audit-logs/verify", &CatalogueDemo::verifyAudit);
    // Appends to the comment lists, so a second call on the same catalogue would double them.
    seedConversations();
    route("POST", "/likes", &CatalogueDemo::like);
    route("GET", "/comments", &CatalogueDemo::listComments);
    route("POST", "/comments", &CatalogueDemo::postComment);
    route("GET", "/api/b2b/poa/status/:id", &CatalogueDemo::poaStatus);
    route("POST", "/api/b2b/poa/checkpoint", &CatalogueDemo::poaCheckpoint);
    route("POST", "/api/b2b/poa/certify", &CatalogueDemo::poaCertify);
    route("GET", "/api/b2b/poa/report", &CatalogueDemo::poaReport);
  }

 private:
  static Json question(const char* text, std::vector<std::string> options, int correct) {
    return Json{{"text", text}, {"options", options}, {"correctIndex", correct}};
  }

  // The id, such as "c-b2b-mgr-20", is unique only while a user has one comment per hour value.
  // That is enough for the seeds; postComment() puts its own id in place of it.
  static Json comment(const std::string& userId, const std::string& username, const std::string& text, int hoursAgo) {
    return Json{{"_id", "c-" + userId + "-" + std::to_string(hoursAgo)},
                {"userId", userId},
                {"username", username},
                {"profilePicture", nullptr},
                {"text", text},
                {"createdAt", isoNow(std::chrono::hours(hoursAgo))}};
  }

  static Json auditEntry(const char* action, const char* actor, const char* company, std::string at) {
    return Json{{"action", action}, {"actorEmail", actor}, {"companyId", company}, {"createdAt", std::move(at)}};
  }

  // The returned reference points into a vector: the next add() or any erase may invalidate it.
  // Neither the id nor the title is checked for duplicates here, so request handlers do that
  // first.
  DemoVideo& add(std::size_t tenant, std::string id, std::string title, std::vector<std::string> tags,
                 std::string creatorId, std::string creatorName, std::int64_t likes, std::int64_t comments,
                 std::int64_t views) {
    DemoVideo v;
    v.id = std::move(id);
    v.tenant = tenant;
    v.title = std::move(title);
    v.tags = std::move(tags);
    v.creatorId = std::move(creatorId);
    v.creatorName = std::move(creatorName);
    v.likes = likes;
    v.commentsCount = comments;
    v.views = views;
    videos_.push_back(std::move(v));
    return videos_.back();
  }

  // "Bearer demo-token-b2b-mgr" gives id "b2b-mgr", tenant 1 and role manager. Without the header,
  // with another prefix or with nothing after it the caller is signed out, which is nullopt. An id
  // with no known prefix or suffix is a plain user of tenant 0.
  static std::optional<Caller> caller(const RecordedRequest& request) {
    auto header = request.header("Authorization");
    // rfind with position 0 can match only at the start, so this is a starts-with test that does
    // not scan the rest.
    if (!header || header->rfind(kTokenPrefix, 0) != 0) return std::nullopt;
    Caller c;
    c.id = header->substr(std::string(kTokenPrefix).size());
    if (c.id.empty()) return std::nullopt;
    if (c.id.rfind("b2b-", 0) == 0) c.tenant = 1;
    if (c.id.rfind("niche-", 0) == 0) c.tenant = 2;
    const auto endsWith = [&](const char* suffix) {
      const std::string s(suffix);
      return c.id.size() >= s.size() && c.id.compare(c.id.size() - s.size(), s.size(), s) == 0;
    };
    c.role = endsWith("-adm") ? "admin" : endsWith("-mgr") ? "manager" : "user";
    return c;
  }

  // The tenant a request talks to; none for an unknown key.
  std::optional<std::size_t> tenantOf(const RecordedRequest& request, const std::optional<Caller>& who) const {
    // The key takes precedence over the token: a caller with a "b2b-" id who sends the key of
    // tenant 2 is answered for tenant 2.
    auto key = request.header("x-api-key");
    if (key && !key->empty()) {
      for (std::size_t i = 0; i < tenants_.size(); ++i) {
        if (tenants_[i].apiKey == *key) return i;
      }
      // A key that matches nothing does not fall back to the token's tenant; the handlers turn
      // this into a 401.
      return std::nullopt;
    }
    // Without a key, a signed-in caller gets their own tenant and a signed-out one the public
    // tenant.
    return who ? who->tenant : 0;
  }

  // The Host header carries the port the client connected to, so addresses built from it lead back
  // to this backend on whatever port it listens.
  static std::string hostOf(const RecordedRequest& request) {
    return "http://" + request.header("Host").value_or("127.0.0.1");
  }

  // The translations with their backend-relative addresses made whole.
  static Json onHost(Json translations, const std::string& host) {
    // Works on its own copy, so the stored addresses stay relative and fit any host.
    // "/media/x.vtt" gains the host; an empty audioUrl, meaning no dub, and a full address as
    // translate() stores it are left as they are.
    for (auto& translation : translations) {
      for (const char* key : {"subtitlesUrl", "audioUrl"}) {
        auto found = translation.find(key);
        if (found != translation.end() && found->is_string() && found->get<std::string>().starts_with("/")) {
          *found = host + found->get<std::string>();
        }
      }
    }
    return translations;
  }
  // The same for a single path; no path becomes JSON null, not the bare host.
  static Json onHost(const std::optional<std::string>& path, const std::string& host) {
    return path ? Json(host + *path) : Json();
  }

  // The record as `request`'s caller sees it ("isLiked" is theirs).
  Json record(const DemoVideo& v, const RecordedRequest& request) const {
    const std::string host = hostOf(request);
    auto who = caller(request);
    // An uploaded address wins over the demo's own. Otherwise the attention clip wins over
    // clipEnding: demo-acme-1 requires attention and ends in "/media/demo-acme-1.60s.mp4", while
    // demo-acme-3 ends in "/media/demo-acme-3.silent.mp4". "isLiked" is false for a signed-out
    // caller.
    Json out{{"public_id", v.id},
             {"url", v.mediaUrl.value_or(host + "/media/" + v.id + (v.requiresPoa ? ".60s.mp4" : v.clipEnding))},
             {"thumbnailUrl", v.thumbnailUrl ? Json(*v.thumbnailUrl) : Json()},
             {"titulo", v.title},
             {"likes", v.likes},
             {"isLiked", who && v.likedBy.count(who->id) > 0},
             {"commentsCount", v.commentsCount},
             {"tags", v.tags},
             {"userId", v.creatorId},
             {"creator", {{"username", v.creatorName}}},
             {"shoppableLink", v.shoppableLink ? Json(*v.shoppableLink) : Json()},
             {"allowComments", v.allowComments},
             {"isVisible", v.isVisible},
             {"isLocked", v.isLocked},
             {"hasQuiz", v.quiz.has_value() || v.staleQuizFlag},
             {"requiresPoa", v.requiresPoa},
             {"dueDate", v.dueDate ? Json(*v.dueDate) : Json()},
             {"views", v.views},
             {"translations", onHost(v.translations, host)},
             {"descriptiveSubtitlesUrl", onHost(v.descriptiveSubtitlesPath, host)},
             {"audioDescriptionUrl", onHost(v.audioDescriptionPath, host)},
             {"restrictedToUsers", v.restrictedToUsers},
             {"targetedDepartments", v.targetedDepartments},
             {"targetedRegions", v.targetedRegions},
             {"prerequisiteVideoId", v.prerequisiteVideoId ? Json(*v.prerequisiteVideoId) : Json()},
             {"company_id", tenants_[v.tenant].companyId}};
    if (v.dynamicProduct) out["dynamicProduct"] = *v.dynamicProduct;
    return out;
  }

  // Searches all tenants, since ids are shared between them. The pointer is good only until
  // videos_ grows or shrinks.
  DemoVideo* find(const std::string& id) {
    for (auto& v : videos_) {
      if (v.id == id) return &v;
    }
    return nullptr;
  }

  // Titles are unique within a tenant, ignoring ASCII case; two tenants may use the same one.
  // `except` names the video being edited, so that its own title does not count against it.
  bool titleTaken(std::size_t tenant, const std::string& title, const std::string& except = {}) const {
    return std::any_of(videos_.begin(), videos_.end(), [&](const DemoVideo& v) {
      return v.tenant == tenant && v.id != except && lower(v.title) == lower(title);
    });
  }

  // Finds the video of `request`'s ":id"; a refusal when the caller may not
  // manage it.
  std::optional<Reply> refuseUnlessManaged(const RecordedRequest& request, DemoVideo*& video) {
    // The checks run in the order 401, 404, 403. An admin may manage videos of any tenant, a
    // manager only those of their own. When nullopt comes back, `video` is set and not null, which
    // the handlers rely on.
    auto who = caller(request);
    if (!who) return unauthorized();
    video = find(request.params.at("id"));
    if (!video) return notFound();
    if (!who->manages() || (who->role != "admin" && video->tenant != who->tenant)) return forbidden();
    return std::nullopt;
  }

  // Files the entry under the company of the caller, not that of the video, which matters when an
  // admin acts on another tenant's video. It is appended at the end, as auditFor() expects.
  void audit(const std::optional<Caller>& who, const char* action) {
    const std::string actor = who ? who->id + "@demo" : "anonymous";
    audit_.push_back(auditEntry(action, actor.c_str(), tenants_[who ? who->tenant : 0].companyId.c_str(), isoNow()));
  }

  // ---- Videos ----------------------------------------------------------------

  // "page" (from 1) and "limit" cut the list when "limit" is given.
  static Json pageOf(const Json& list, const RecordedRequest& request) {
    auto limit = request.queryValue("limit");
    if (!limit) return list;
    // atol returns 0 for text that is not a number, and the lower bound of 1 turns that, zero and
    // negatives into 1. With limit=2 and page=2 the loop copies items 2 and 3; a page past the end
    // gives an empty array.
    const long size = std::max(1L, std::atol(limit->c_str()));
    const long page = std::max(1L, std::atol(request.queryValue("page").value_or("1").c_str()));
    Json cut = Json::array();
    for (long i = (page - 1) * size; i < page * size && i < static_cast<long>(list.size()); ++i) cut.push_back(list[i]);
    return cut;
  }

  // Signed out: the public videos of the tenant the key names (else the
  // public tenant's). "tag" and "q" narrow the discovery feed; "filter" is
  // "assigned" or "ugc".
  Reply listVideos(const RecordedRequest& request) {
    auto who = caller(request);
    auto tenant = tenantOf(request, who);
    if (!tenant) return error(401, "Tenant inválido.");
    const auto filter = request.queryValue("filter");
    const auto tag = request.queryValue("tag");
    const auto q = request.queryValue("q");
    // Managers and admins also get the hidden videos, so that they can manage them; everyone else
    // gets only the visible ones.
    const bool manages = who && who->manages();
    Json list = Json::array();
    for (const auto& v : videos_) {
      if (v.tenant != *tenant || (!v.isVisible && !manages)) continue;
      // Comparing an absent filter with a text is false, so without "filter", or with a value
      // other than these two, nothing is narrowed. "tag" must equal a tag exactly, whereas "q" is
      // a case-folded part of the title.
      if (filter == "assigned" && !v.assigned) continue;
      if (filter == "ugc" && !v.ugc) continue;
      if (tag && std::find(v.tags.begin(), v.tags.end(), *tag) == v.tags.end()) continue;
      if (q && !containsText(v.title, *q)) continue;
      list.push_back(record(v, request));
    }
    return Reply::json(200, pageOf(list, request));
  }

  // Each demo learner follows their tenant's manager.
  Reply followingVideos(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    // Takes the id up to its first dash: "b2b-user" follows "b2b-mgr". The test against who->id
    // below gives the manager an empty feed instead of their own videos.
    const std::string followed = who->id.substr(0, who->id.find('-')) + "-mgr";
    Json list = Json::array();
    for (const auto& v : videos_) {
      if (v.tenant == who->tenant && v.isVisible && v.creatorId == followed && who->id != followed) {
        list.push_back(record(v, request));
      }
    }
    return Reply::json(200, pageOf(list, request));
  }

  // Public: a profile lists what its user published, to anyone.
  Reply userVideos(const RecordedRequest& request) {
    const std::string& userId = request.params.at("userId");
    Json list = Json::array();
    for (const auto& v : videos_) {
      if (v.isVisible && v.creatorId == userId) list.push_back(record(v, request));
    }
    return Reply::json(200, list);
  }

  Reply getVideo(const RecordedRequest& request) {
    DemoVideo* v = find(request.params.at("id"));
    if (!v) return notFound();
    return Reply::json(200, record(*v, request));
  }

  Reply search(const RecordedRequest& request) {
    std::string q = request.queryValue("q").value_or("");
    Json list = Json::array();
    // A leading "#" searches the tags only, as the search page's hint says.
    const bool tagOnly = q.starts_with('#');
    // Drops all leading "#" signs, so "##NR-10" searches for "NR-10". For a query of nothing but
    // "#", find_first_not_of returns npos and min() limits the erase to the whole text, which
    // leaves it empty and gives an empty list.
    if (tagOnly) q.erase(0, std::min(q.find_first_not_of('#'), q.size()));
    if (q.empty()) return Reply::json(200, list);
    for (const auto& v : videos_) {
      // The search covers the public tenant only, whatever key or token is sent.
      if (v.tenant != 0 || !v.isVisible) continue;
      bool match = (!tagOnly && containsText(v.title, q)) ||
                   std::any_of(v.tags.begin(), v.tags.end(), [&](const std::string& t) { return containsText(t, q); });
      if (match) list.push_back(record(v, request));
    }
    return Reply::json(200, list);
  }

  Reply checkTitle(const RecordedRequest& request) {
    auto tenant = tenantOf(request, caller(request));
    if (!tenant) return error(401, "Tenant inválido.");
    const std::string title = request.queryValue("title").value_or("");
    // An empty or missing title is reported as not available, so a form cannot take it for a
    // usable one.
    return Reply::json(200, Json{{"available", !title.empty() && !titleTaken(*tenant, title)}});
  }

  Reply uploadVideo(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    auto tenant = tenantOf(request, who);
    if (!tenant) return error(401, "Tenant inválido.");
    auto body = bodyOf(request);
    if (!body) return error(400, "Requisição inválida.");
    auto id = textMember(*body, "public_id");
    auto title = textMember(*body, "titulo");
    auto url = textMember(*body, "url");
    if (!id || id->empty() || !title || title->empty() || !url || url->empty()) {
      return error(400, "Informe título e vídeo.");
    }
    // The id must be new across all tenants, because find() and the ":id" routes look at no
    // tenant; the title must be new only within this one.
    if (find(*id)) return error(409, "Vídeo já publicado.");
    if (titleTaken(*tenant, *title)) return error(409, "DUPLICATE_TITLE");
    // The uploader's id is stored as creatorName as well. Tags that are missing or not all strings
    // become an empty list and do not refuse the upload.
    DemoVideo& v = add(*tenant, *id, *title, textsMember(*body, "tags").value_or(std::vector<std::string>{}), who->id,
                       who->id, 0, 0, 0);
    v.mediaUrl = url;
    v.thumbnailUrl = textMember(*body, "thumbnailUrl");
    v.shoppableLink = textMember(*body, "shoppableLink");
    audit(who, "VIDEO_UPLOAD");
    return Reply::json(201, Json{{"message", "Vídeo publicado."}, {"video", record(v, request)}});
  }

  Reply deleteVideo(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    // Copied because `v` points into the vector and no longer names this video after the erase;
    // the id is still needed to drop its reports.
    const std::string id = v->id;
    videos_.erase(std::remove_if(videos_.begin(), videos_.end(), [&](const DemoVideo& d) { return d.id == id; }),
                  videos_.end());
    if (moderation_) moderation_->forgetVideo(id);
    audit(caller(request), "VIDEO_DELETE");
    return Reply::json(200, Json{{"message", "Vídeo removido."}});
  }

  // ---- History and notifications ---------------------------------------------

  Reply history(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    const std::string& userId = request.params.at("userId");
    if (userId != who->id && !who->manages()) return forbidden();
    auto it = history_.find(userId);
    // A copy, so the details filled in below are not stored: a seeded entry keeps its null and
    // shows the video's current title and counts on each request. Entries from registerHistory()
    // hold the record as it was when watched.
    Json entries = it == history_.end() ? Json::array() : it->second;
    // Seeded entries get their video's record as it is now.
    for (auto& entry : entries) {
      if (!entry["videoDetails"].is_null()) continue;
      // When the video has been deleted, "videoDetails" stays null.
      if (const DemoVideo* v = find(entry["videoId"].get<std::string>())) entry["videoDetails"] = record(*v, request);
    }
    return Reply::json(200, entries);
  }

  Reply registerHistory(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    auto body = bodyOf(request);
    auto videoId = body ? textMember(*body, "videoId") : std::nullopt;
    DemoVideo* v = videoId ? find(*videoId) : nullptr;
    if (!v) return notFound();
    // `body` has a value here, since the video was found by an id read from it. A missing or
    // non-numeric member counts as 0.
    const auto number = [&](const char* name) {
      auto it = body->find(name);
      return it != body->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const double completion = std::clamp(number("completionRate"), 0.0, 1.0);
    const bool quizPassed = flagMember(*body, "quizPassed", false);
    // Raised before record() is called below, so the stored details already include this viewing.
    ++v->views;
    Json& entries = history_[who->id];
    // Indexing the map creates a null value for a user's first viewing; it is made an array before
    // anything is appended.
    if (!entries.is_array()) entries = Json::array();
    entries.push_back(Json{{"videoId", v->id},
                           {"videoDetails", record(*v, request)},
                           {"completionRate", completion},
                           {"watchDuration", number("watchDuration")},
                           {"watchedAt", isoNow()}});
    // A certificate is issued once, for a finished video whose quiz was passed.
    LearnerProgress& progress = progress_[{who->id, v->id}];
    // The pass may come from this request or from an earlier submitQuiz(). If submitQuiz() has
    // already issued the certificate, this stays false.
    const bool newCertificate =
        completion >= 1.0 && v->quiz && (quizPassed || progress.quizPassed) && !progress.certificateIssued;
    if (newCertificate) progress.certificateIssued = true;
    return Reply::json(201, Json{{"message", "Histórico registrado."},
                                 {"reward", {{"xp", static_cast<int>(completion * 10)}}},
                                 {"newCertificate", newCertificate}});
  }

  // Ana has a direct message, Marcos and Bruno an announcement to everyone;
  // the others have read everything.
  Reply notificationStatus(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    const bool direct = who->id == "social-user";
    const bool everyone = who->id == "social-mgr" || who->id == "b2b-user";
    return Reply::json(200, Json{{"direct", direct}, {"everyone", everyone}, {"any", direct || everyone}});
  }

  // ---- Learner's quiz ----------------------------------------------------------

  Reply learnerQuiz(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    DemoVideo* v = find(request.params.at("id"));
    if (!v) return notFound();
    if (!v->quiz || v->quiz->empty()) return error(404, "Quiz não encontrado.");
    // Creates a blank progress entry when there is none, so a first visit reads as 0 attempts and
    // not passed.
    const LearnerProgress& progress = progress_[{who->id, v->id}];
    return Reply::json(
        200, Json{{"questions", *v->quiz}, {"attempts", progress.failedAttempts}, {"passed", progress.quizPassed}});
  }

  // All answers right passes; each failed try counts. Passing the first time
  // issues the video's certificate.
  Reply submitQuiz(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    DemoVideo* v = find(request.params.at("id"));
    if (!v) return notFound();
    if (!v->quiz || v->quiz->empty()) return error(404, "Quiz não encontrado.");
    auto body = bodyOf(request);
    // Without a body the iterator is only a placeholder; the condition below tests `body` first
    // and so never compares it.
    auto answers = body ? body->find("answers") : Json::iterator();
    if (!body || answers == body->end() || !answers->is_array() || answers->size() != v->quiz->size()) {
      return error(400, "Responda a todas as perguntas.");
    }
    bool allRight = true;
    for (std::size_t i = 0; i < answers->size(); ++i) {
      const Json& given = (*answers)[i];
      const Json& question = (*v->quiz)[i];
      auto correct = question.find("correctIndex");
      // An answer that is not an integer is wrong, and so is any answer to a question without
      // "correctIndex". For demo-acme-1, [0, 1, 2] passes, while [0, 1, 1] fails as a whole and
      // adds one to the attempts.
      allRight = allRight && given.is_number_integer() && correct != question.end() && *correct == given;
    }
    LearnerProgress& progress = progress_[{who->id, v->id}];
    bool newCertificate = false;
    if (allRight) {
      progress.quizPassed = true;
      newCertificate = !progress.certificateIssued;
      progress.certificateIssued = true;
    } else {
      // A failed try after a pass is counted too, but it does not take quizPassed back.
      ++progress.failedAttempts;
    }
    return Reply::json(200, Json{{"success", allRight},
                                 {"attempts", progress.failedAttempts},
                                 {"passed", progress.quizPassed},
                                 {"newCertificate", newCertificate}});
  }

  // ---- Likes and comments ------------------------------------------------------

  // Comments to read in the demo, and a video whose comments are off; each
  // count matches its list.
  void seedConversations() {
    auto seed = [this](const char* id, std::vector<Json> comments) {
      DemoVideo* v = find(id);
      if (!v) return;
      // Appends to comments the constructor may have stored, so the count is taken from the full
      // list afterwards.
      for (auto& c : comments) v->comments.push_back(std::move(c));
      v->commentsCount = static_cast<std::int64_t>(v->comments.size());
    };
    seed("demo-social-1", {comment("social-mgr", "marcos", "Ficou ótimo! Vou testar no fim de semana.", 30),
                           comment("social-adm", "operador", "Receita aprovada pela equipe 👏", 12),
                           comment("social-user", "ana", "Obrigada! Usem farinha integral também.", 6)});
    seed("demo-social-3", {comment("social-user", "ana", "Explicação muito clara, parabéns!", 8)});
    seed("demo-chef-1", {comment("niche-user", "nina", "Qual panela você usa?", 4),
                         comment("niche-mgr", "otavio", "A do link abaixo, Nina!", 3)});
    if (DemoVideo* closed = find("demo-social-2")) {
      closed->allowComments = false;
      closed->commentsCount = 0;
    }
  }

  // Likes toggle: a second like takes the first back.
  Reply like(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    auto body = bodyOf(request);
    auto videoId = body ? textMember(*body, "videoId") : std::nullopt;
    DemoVideo* v = videoId ? find(*videoId) : nullptr;
    if (!v) return notFound();
    // insert() reports false when the id was already in the set, which means this request takes
    // the like back. demo-social-1 goes from 128 to 129, and to 128 again on the second call.
    const bool liked = v->likedBy.insert(who->id).second;
    if (liked) {
      ++v->likes;
    } else {
      v->likedBy.erase(who->id);
      --v->likes;
    }
    return Reply::json(200, Json{{"likes", v->likes}, {"isLiked", liked}});
  }

  Reply listComments(const RecordedRequest& request) {
    DemoVideo* v = find(request.queryValue("videoId").value_or(""));
    if (!v) return notFound();
    return Reply::json(200, v->comments);
  }

  Reply postComment(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    auto body = bodyOf(request);
    auto videoId = body ? textMember(*body, "videoId") : std::nullopt;
    auto text = body ? textMember(*body, "text") : std::nullopt;
    DemoVideo* v = videoId ? find(*videoId) : nullptr;
    if (!v) return notFound();
    // Closed comments are refused before the text is looked at, so an empty comment on such a
    // video gets 403, not 400.
    if (!v->allowComments) return error(403, "Comentários desativados pela empresa.");
    // Text made only of spaces, tabs and line breaks counts as empty. Other text is stored as
    // sent, without trimming.
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return error(400, "Comentário vazio.");
    const DemoPerson* p = person(who->id);
    Json entry = comment(who->id, p ? p->username : who->id, *text, 0);
    // Numbered from the length of the list: demo-social-1 has three seeded comments, so the next
    // is "demo-social-1-c4". Single comments are never removed, so a number does not come back
    // within a video.
    entry["_id"] = v->id + "-c" + std::to_string(v->comments.size() + 1);
    v->comments.push_back(entry);
    ++v->commentsCount;
    return Reply::json(201, entry);
  }

  // ---- Proof of attention ------------------------------------------------------

  static Json poaStatusOf(const std::string& userId, const std::string& videoId, const LearnerProgress& p) {
    return Json{{"videoId", videoId},
                {"userId", userId},
                {"certified", p.poaCertified},
                {"watchedPercentage", p.watchedPercentage},
                {"totalWatchTimeSeconds", p.totalWatchTimeSeconds},
                {"checkpointsPassed", p.checkpoints}};
  }

  Reply poaStatus(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    DemoVideo* v = find(request.params.at("id"));
    if (!v) return notFound();
    // Asking for the status creates a blank entry for a learner who has none; poaReport() leaves
    // such entries out.
    return Reply::json(200, poaStatusOf(who->id, v->id, progress_[{who->id, v->id}]));
  }

  Reply poaCheckpoint(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    auto body = bodyOf(request);
    auto videoId = body ? textMember(*body, "videoId") : std::nullopt;
    auto questionId = body ? textMember(*body, "questionId") : std::nullopt;
    DemoVideo* v = videoId ? find(*videoId) : nullptr;
    if (!v) return notFound();
    if (!questionId || questionId->empty()) return error(400, "Informe o checkpoint.");
    LearnerProgress& progress = progress_[{who->id, v->id}];
    // The first answer to a checkpoint stands. Sending the same questionId again changes neither
    // its result nor its time, and the reply shows the state as it was.
    const bool seen = std::any_of(progress.checkpoints.begin(), progress.checkpoints.end(),
                                  [&](const Json& c) { return c["questionId"] == *questionId; });
    if (!seen) {
      progress.checkpoints.push_back(Json{{"questionId", *questionId},
                                          {"answeredCorrectly", flagMember(*body, "answeredCorrectly", false)},
                                          {"timestamp", isoNow()}});
    }
    return Reply::json(200, poaStatusOf(who->id, v->id, progress));
  }

  // A viewing of at least 90% certifies attention; the best viewing is kept.
  Reply poaCertify(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    auto body = bodyOf(request);
    auto videoId = body ? textMember(*body, "videoId") : std::nullopt;
    DemoVideo* v = videoId ? find(*videoId) : nullptr;
    if (!v) return notFound();
    // The found video proves that `body` has a value, as its id was read from there.
    auto watched = body->find("watchedPercentage");
    auto seconds = body->find("totalWatchTimeSeconds");
    if (watched == body->end() || !watched->is_number() || seconds == body->end() || !seconds->is_number_integer()) {
      return error(400, "Dados de visualização inválidos.");
    }
    const double percentage = std::clamp(watched->get<double>(), 0.0, 100.0);
    LearnerProgress& progress = progress_[{who->id, v->id}];
    // 95 followed by 40 keeps 95 and the seconds of that viewing. On equal percentages the newer
    // seconds replace the older ones.
    if (percentage >= progress.watchedPercentage) {
      progress.watchedPercentage = percentage;
      progress.totalWatchTimeSeconds = std::max<std::int64_t>(0, seconds->get<std::int64_t>());
    }
    // Certification is granted once and not withdrawn by a shorter viewing, and poaCertifiedAt
    // keeps the time of the first viewing that reached 90.
    if (percentage >= 90.0 && !progress.poaCertified) {
      progress.poaCertified = true;
      progress.poaCertifiedAt = isoNow();
    }
    return Reply::json(200, poaStatusOf(who->id, v->id, progress));
  }

  // The company's viewings, for its managers.
  Reply poaReport(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    if (!who->manages()) return forbidden();
    Json rows = Json::array();
    for (const auto& [key, progress] : progress_) {
      const DemoVideo* v = find(key.second);
      // Leaves out videos deleted since, videos of other companies, and blank entries made merely
      // by opening a quiz or asking for a status. The company test holds for admins too, who see
      // only their own tenant here.
      if (!v || v->tenant != who->tenant || (progress.watchedPercentage <= 0 && progress.checkpoints.empty())) {
        continue;
      }
      const DemoPerson* p = person(key.first);
      // Built from user and video, so it is unique in the report and the same on each request, for
      // example "poa-b2b-user-demo-acme-1".
      rows.push_back(Json{{"_id", "poa-" + key.first + "-" + v->id},
                          {"videoId", v->id},
                          {"videoTitle", v->title},
                          {"certified", progress.poaCertified},
                          {"certifiedAt", progress.poaCertifiedAt ? Json(*progress.poaCertifiedAt) : Json()},
                          {"watchedPercentage", progress.watchedPercentage},
                          {"totalWatchTimeSeconds", progress.totalWatchTimeSeconds},
                          {"user",
                           {{"username", p ? p->username : key.first.c_str()},
                            {"email", p ? p->email : ""},
                            {"department", p && p->department ? Json(p->department) : Json()}}}});
    }
    return Reply::json(200, rows);
  }

  // ---- Administration ----------------------------------------------------------

  Reply quizAdmin(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    // Unlike the learner's route, this one returns the questions without any progress.
    if (!v->quiz) return error(404, "Quiz não encontrado.");
    return Reply::json(200, Json{{"videoId", v->id}, {"questions", *v->quiz}});
  }

  Reply updateQuiz(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    auto body = bodyOf(request);
    if (!body || !body->contains("questions") || !(*body)["questions"].is_array() || (*body)["questions"].empty()) {
      return error(400, "Informe ao menos uma pergunta.");
    }
    // Replaces the whole list and leaves learners' progress alone: someone who passed the earlier
    // questions still counts as passed.
    v->quiz = (*body)["questions"];
    v->staleQuizFlag = false;
    return Reply::json(200, Json{{"message", "Quiz atualizado."}});
  }

  Reply deleteQuiz(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    v->quiz.reset();
    // Without this, "hasQuiz" would stay true for a video that came with the flag.
    v->staleQuizFlag = false;
    return Reply::json(200, Json{{"message", "Quiz removido."}});
  }

  Reply generateQuiz(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    // Only proposes questions; nothing is stored until they are sent to updateQuiz(). The right
    // answer to the first is the video's first tag, or "Geral" without tags. The temporary string
    // behind c_str() lives until the whole expression ends, and question() copies the text.
    Json questions =
        Json::array({question(("Qual é o tema de \"" + v->title + "\"?").c_str(),
                              {v->tags.empty() ? "Geral" : v->tags.front(), "Esportes", "Música"}, 0),
                     question("O conteúdo deve ser aplicado…", {"Nunca", "No dia a dia", "Só em casa"}, 1),
                     question("Quem pode assistir a este vídeo?", {"Ninguém", "Só o autor", "Toda a equipe"}, 2)});
    return Reply::json(200, Json{{"videoId", v->id}, {"questions", questions}});
  }

  Reply translate(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    auto body = bodyOf(request);
    auto lang = body ? textMember(*body, "targetLang") : std::nullopt;
    if (!lang || (*lang != "pt" && *lang != "en" && *lang != "es" && *lang != "fr")) {
      return error(400, "Idioma não suportado.");
    }
    // These addresses already carry the host of this request, unlike the seeded ones, which start
    // with "/". onHost() passes them through unchanged.
    Json translation = {{"lang", *lang},
                        {"transcript", "[" + *lang + "] " + v->title},
                        {"subtitlesUrl", hostOf(request) + "/media/" + v->id + "." + *lang + ".vtt"},
                        {"audioUrl", hostOf(request) + "/media/" + v->id + "." + *lang + ".mp3"}};
    // A regenerated language replaces its entry.
    auto same = std::find_if(v->translations.begin(), v->translations.end(),
                             [&](const Json& entry) { return entry.value("lang", "") == *lang; });
    if (same != v->translations.end())
      *same = translation;
    else
      v->translations.push_back(translation);
    return Reply::json(200, Json{{"message", "Tradução concluída."}, {"translation", translation}});
  }

  Reply updateDetails(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    auto body = bodyOf(request);
    auto title = body ? textMember(*body, "titulo") : std::nullopt;
    auto tags = body ? textsMember(*body, "tags") : std::nullopt;
    // Both members are required, but an empty tag array is accepted and clears the tags.
    if (!title || title->empty() || !tags) return error(400, "Informe título e tags.");
    // Passing the video's own id lets it keep its title or change only the case of its letters.
    if (titleTaken(v->tenant, *title, v->id)) return error(409, "DUPLICATE_TITLE");
    v->title = *title;
    v->tags = *tags;
    audit(caller(request), "VIDEO_UPDATE");
    return Reply::json(200, Json{{"message", "Detalhes atualizados."}});
  }

  Reply updateAccess(const RecordedRequest& request) {
    DemoVideo* v = nullptr;
    if (auto refused = refuseUnlessManaged(request, v)) return *refused;
    auto body = bodyOf(request);
    // restrictedToUsers must be sent each time, as an array of strings; an empty one lifts the
    // restriction.
    if (!body || !textsMember(*body, "restrictedToUsers")) return error(400, "Requisição inválida.");
    v->restrictedToUsers = (*body)["restrictedToUsers"];
    v->isVisible = flagMember(*body, "isVisible", v->isVisible);
    v->allowComments = flagMember(*body, "allowComments", v->allowComments);
    // Unlike the flags above, a due date that is missing from the body is removed, not kept. A
    // client has to send the current one again to preserve it.
    v->dueDate = textMember(*body, "dueDate");
    // The audience lists only when sent; a null prerequisite means none.
    if (auto sectors = textsMember(*body, "targetedDepartments")) v->targetedDepartments = *sectors;
    if (auto regions = textsMember(*body, "targetedRegions")) v->targetedRegions = *regions;
    // Only the presence of the key counts: absent keeps the prerequisite, while null or another
    // type than text clears it.
    if (body->contains("prerequisiteVideoId")) v->prerequisiteVideoId = textMember(*body, "prerequisiteVideoId");
    return Reply::json(200, Json{{"message", "Acesso atualizado."}});
  }

  Reply batchDelete(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    if (!who->manages()) return forbidden();
    auto body = bodyOf(request);
    auto ids = body ? textsMember(*body, "videoIds") : std::nullopt;
    if (!ids || ids->empty()) return error(400, "Nenhum vídeo selecionado.");
    // Only the videos the caller may delete go, and their reports with them;
    // another company's video named in the list keeps its reports.
    std::vector<std::string> deleted;
    // remove_if applies the predicate exactly once to each element, so it can also collect the
    // ids, and it reads each id before that element is moved over. The reports go afterwards, when
    // the final list of ids is known.
    videos_.erase(std::remove_if(videos_.begin(), videos_.end(),
                                 [&](const DemoVideo& v) {
                                   const bool goes = (who->role == "admin" || v.tenant == who->tenant) &&
                                                     std::find(ids->begin(), ids->end(), v.id) != ids->end();
                                   if (goes) deleted.push_back(v.id);
                                   return goes;
                                 }),
                  videos_.end());
    if (moderation_) {
      for (const std::string& id : deleted) moderation_->forgetVideo(id);
    }
    audit(who, "VIDEO_BATCH_DELETE");
    // The number of videos actually removed, which is smaller than the list sent when some ids are
    // unknown or belong to another company.
    return Reply::json(200, Json{{"deleted", deleted.size()}});
  }

  Reply batchCommit(const RecordedRequest& request) {
    auto who = caller(request);
    if (!who) return unauthorized();
    if (!who->manages()) return forbidden();
    auto tenant = tenantOf(request, who);
    if (!tenant) return error(401, "Tenant inválido.");
    auto body = bodyOf(request);
    if (!body || !textMember(*body, "batchId") || !body->contains("videos") || !(*body)["videos"].is_array()) {
      return error(400, "Lote inválido.");
    }
    // Used for items without a valid "tags" of their own. An item that sends an empty array keeps
    // it and gets no default tags.
    const auto defaultTags = textsMember(*body, "defaultTags").value_or(std::vector<std::string>{});
    const bool visible = flagMember(*body, "isVisible", true);
    Json created = Json::array();
    for (const auto& item : (*body)["videos"]) {
      if (!item.is_object()) return error(400, "Lote inválido.");
      auto id = textMember(item, "public_id");
      auto url = textMember(item, "url");
      if (!id || !url || find(*id)) return error(400, "Lote inválido.");
      // The title comes from "titulo", else "title", else the id. Since each item is added before
      // the next is examined, titleTaken() and find() also catch duplicates inside the batch.
      const std::string title = textMember(item, "titulo").value_or(textMember(item, "title").value_or(*id));
      if (titleTaken(*tenant, title)) return error(409, "DUPLICATE_TITLE");
      DemoVideo& v =
          add(*tenant, *id, title, textsMember(item, "tags").value_or(defaultTags), who->id, who->id, 0, 0, 0);
      v.mediaUrl = url;
      v.thumbnailUrl = textMember(item, "thumbnailUrl");
      v.isVisible = visible;
      created.push_back(v.id);
    }
    audit(who, "VIDEO_BATCH_UPLOAD");
    return Reply::json(201, Json{{"message", "Lote publicado."}, {"created", created}});
  }

  // ---- Audit, health and usage -------------------------------------------------

  // Entries a manager may see (operators see all), newest first, filtered.
  std::optional<Json> auditFor(const RecordedRequest& request) const {
    // Signed-out callers and plain users both get nullopt, which the three audit routes answer
    // with 403.
    auto who = caller(request);
    if (!who || !who->manages()) return std::nullopt;
    const std::string company = request.queryValue("companyId").value_or("");
    const std::string action = request.queryValue("action").value_or("");
    const std::string actor = request.queryValue("actorEmail").value_or("");
    Json list = Json::array();
    // Read backwards, since entries are appended in order of time. Managers are held to their own
    // company before the filters apply, so a "companyId" of another company gives them an empty
    // list.
    for (auto it = audit_.rbegin(); it != audit_.rend(); ++it) {
      const std::string entryCompany = (*it)["companyId"].get<std::string>();
      if (who->role != "admin" && entryCompany != tenants_[who->tenant].companyId) continue;
      if (!company.empty() && entryCompany != company) continue;
      // The action has to match exactly; the actor below may be any part of the e-mail, in either
      // case.
      if (!action.empty() && (*it)["action"] != action) continue;
      if (!actor.empty() && !containsText((*it)["actorEmail"].get<std::string>(), actor)) continue;
      list.push_back(*it);
    }
    return list;
  }

  Reply auditLogs(const RecordedRequest& request) {
    auto list = auditFor(request);
    if (!list) return forbidden();
    const auto number = [&](const char* name, std::int64_t fallback) {
      try {
        // stoll throws for a missing or non-numeric value, and the fallback is used then; zero and
        // negative numbers become 1.
        return std::max<std::int64_t>(1, std::stoll(request.queryValue(name).value_or("")));
      } catch (const std::exception&) {
        return fallback;
      }
    };
    const std::int64_t page = number("page", 1);
    const std::int64_t limit = number("limit", 15);
    const auto total = static_cast<std::int64_t>(list->size());
    Json logs = Json::array();
    // With limit 15, page 2 covers entries 15 to 29. A page past the end leaves the loop without a
    // turn and the list empty.
    for (std::int64_t i = (page - 1) * limit; i < std::min(total, page * limit); ++i) logs.push_back((*list)[i]);
    return Reply::json(200, Json{{"logs", logs},
                                 {"total", total},
                                 {"page", page},
                                 {"totalPages", std::max<std::int64_t>(1, (total + limit - 1) / limit)}});
  }

  Reply exportAuditLogs(const RecordedRequest& request) {
    auto list = auditFor(request);
    if (!list) return forbidden();
    std::string csv = "createdAt,action,actorEmail,companyId\n";
    // Writes everything that matches the filters, newest first; "page" and "limit" have no effect
    // here.
    for (const auto& e : *list) {
      csv += e["createdAt"].get<std::string>() + "," + e["action"].get<std::string>() + "," +
             e["actorEmail"].get<std::string>() + "," + e["companyId"].get<std::string>() + "\n";
    }
    return Reply::text(200, csv, "text/csv; charset=utf-8");
  }

  Reply verifyAudit(const RecordedRequest& request) {
    auto list = auditFor(request);
    if (!list) return forbidden();
    // A canned verdict: only the count is computed, from the entries the caller may see after the
    // filters.
    return Reply::json(200, Json{{"isValid", true}, {"checked", list->size()}});
  }

  // Guards all the members below once the routes are installed. It is not recursive, so it is
  // taken at the entry points only, by the route wrapper and the methods ending in FromElsewhere.
  std::mutex mutex_;
  // The reports against videos: they go with their video.
  std::shared_ptr<ModerationStore> moderation_;
  // Filled in the constructor and not changed afterwards, so indexes kept in videos and callers
  // stay valid.
  std::vector<DemoTenant> tenants_;
  std::vector<DemoVideo> videos_;
  // By user id; each value is an array of viewings.
  std::map<std::string, Json> history_;
  // Entries are made on first access and are not removed with their video, so readers must expect
  // a video id that find() no longer knows.
  std::map<std::pair<std::string, std::string>, LearnerProgress> progress_;  // by user and video
  Json audit_;
};

}  // namespace

namespace {

// The catalogue of each backend, for additions from other sample data.
std::mutex catalogueRegistryMutex;
// Keyed by the backend's address. The pointers are weak, so the registry does not keep a catalogue
// alive after the handlers holding it are gone; an entry left behind then locks to null, and a
// later install at the same address overwrites it.
std::map<const TestBackend*, std::weak_ptr<CatalogueDemo>> catalogueRegistry;

}  // namespace

// Registered only after the routes are in place, so other sample data cannot reach a
// half-installed catalogue. Installing again for the same backend makes the newer catalogue the
// one that is found.
void installCatalogueSampleData(TestBackend& backend) {
  auto demo = std::make_shared<CatalogueDemo>();
  demo->install(backend, demo);
  std::lock_guard lock(catalogueRegistryMutex);
  catalogueRegistry[&backend] = demo;
}

// Returns false when this backend has no living catalogue or no tenant has the given company.
bool addToDemoCatalogue(const TestBackend& backend, const CatalogueAddition& video) {
  // Declared outside the block so that the registry lock is released before the catalogue's own
  // lock is taken. The two are never held together, which rules out a deadlock between them, and
  // the shared pointer keeps the catalogue alive during the call.
  std::shared_ptr<CatalogueDemo> demo;
  {
    std::lock_guard lock(catalogueRegistryMutex);
    auto found = catalogueRegistry.find(&backend);
    if (found != catalogueRegistry.end()) demo = found->second.lock();
  }
  return demo && demo->addFromElsewhere(video);
}

// Gives nullopt both for a backend without a catalogue and for an unknown video. `request` is
// needed only to build the address in the result.
std::optional<nlohmann::ordered_json> describeDemoCatalogueVideo(const TestBackend& backend,
                                                                 const RecordedRequest& request,
                                                                 const std::string& videoId) {
  std::shared_ptr<CatalogueDemo> demo;
  {
    std::lock_guard lock(catalogueRegistryMutex);
    auto found = catalogueRegistry.find(&backend);
    if (found != catalogueRegistry.end()) demo = found->second.lock();
  }
  if (!demo) return std::nullopt;
  return demo->describeFromElsewhere(request, videoId);
}

// The int is an HTTP status the caller can send on: 401, 403 or 404.
std::variant<CatalogueManagedVideo, int> manageDemoCatalogueVideo(const TestBackend& backend,
                                                                  const RecordedRequest& request) {
  std::shared_ptr<CatalogueDemo> demo;
  {
    std::lock_guard lock(catalogueRegistryMutex);
    auto found = catalogueRegistry.find(&backend);
    if (found != catalogueRegistry.end()) demo = found->second.lock();
  }
  // A backend without a catalogue answers as for an unknown video, so callers need no separate
  // case for it.
  if (!demo) return 404;
  return demo->managedFromElsewhere(request);
}

}  // namespace quorlen::test
