#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The demo's video catalogue, three videos per demo tenant and a fourth, locked
// one for Acme (installSampleData holds the tenants and accounts; the tenant of
// a request is its "x-api-key", else the signed-in user's):
//   GET    /videos[?filter=assigned]  /videos/:id  /videos/search?q=  /videos/check-title?title=
//   POST   /videos   DELETE /videos/:id   GET /history/:userId   POST /history
//   GET    /notifications/unread-status
//   POST   /likes (toggles)   GET /comments?videoId=   POST /comments (403 where comments are off:
//          "demo-social-2"; demo comments on "demo-social-1", "demo-social-3" and "demo-chef-1")
//   GET    /api/b2b/quiz/:id   POST /api/b2b/quiz/:id/submit   (learners; per user and video:
//          failed attempts, passed, one certificate on the first pass)
//   GET    /api/b2b/poa/status/:id   POST /api/b2b/poa/checkpoint  /api/b2b/poa/certify (90% certifies)
//   GET    /api/b2b/poa/report  (managers: their company's viewings)
//   GET|PUT|DELETE /api/b2b/quiz/:id[/admin]   POST /api/b2b/quiz/:id/generate
//   POST   /api/b2b/video/:id/translate   PATCH /api/b2b/video/:id/details
//   PATCH  /api/b2b/video-access/:id
//   POST   /api/b2b/videos/batch-delete   POST /api/b2b/videos/batch-commit
//   GET    /api/audit-logs[/export|/verify]  (managers and operators)
//   GET    /health/timeseries  /health/incidents  POST /health/test-alert  /health/digest  (operators)
//   GET    /api/admin/consumption-history  /api/admin/tenant-metrics  (managers and operators)
// Media addresses point at "/media/<id>.mp4" on the backend's own host.
// "Segurança no trabalho: uso de EPI" (demo-acme-1) has an "en" translation
// with subtitles and a dub, an "es" one with subtitles only, SDH subtitles and
// an audio description, all under "/media/" on the same host.
void installCatalogueSampleData(TestBackend& backend);

// A video made elsewhere on the backend (an approved AI draft) joining the
// catalogue installed on `backend`; false when none is installed there or the
// company is unknown. Safe to call from a handler.
struct CatalogueAddition {
  std::string id;
  std::string companyId;
  std::string title;
  std::string mediaUrl;
  std::string creatorId;
  nlohmann::ordered_json quiz;    // the questions; an empty list: no quiz
  std::vector<std::string> tags;  // empty: {"ai_generated"}, unless a field tip
  std::optional<std::string> dueDate;
  nlohmann::ordered_json targetedDepartments = nlohmann::ordered_json::array();
  bool ugc = false;       // an approved field tip: listed by "/videos?filter=ugc"
  bool isVisible = true;  // false: only its managers see it
  // Listed with "hasQuiz" true although no quiz is stored (its read is a
  // 404), as a list can lag behind a removal.
  bool staleQuizFlag = false;
};
bool addToDemoCatalogue(const TestBackend& backend, const CatalogueAddition& video);

// A video of the catalogue installed on `backend`, as a report names it:
// {"companyId", "titulo", "url"}; none for an unknown video. Safe to call
// from a handler.
std::optional<nlohmann::ordered_json> describeDemoCatalogueVideo(const TestBackend& backend,
                                                                 const RecordedRequest& request,
                                                                 const std::string& videoId);

// A video of the catalogue installed on `backend`, as its manager sees it.
struct CatalogueManagedVideo {
  std::string id;
  std::string title;
  bool hasDueDate = false;
  // Learners it is assigned to one by one who have not finished it.
  std::size_t pendingLearners = 0;
};
// The video `request` names by ":id" when its caller may manage it, else
// the status of the refusal (401, 403 or 404). Safe to call from a handler.
std::variant<CatalogueManagedVideo, int> manageDemoCatalogueVideo(const TestBackend& backend,
                                                                  const RecordedRequest& request);

}  // namespace quorlen::test
