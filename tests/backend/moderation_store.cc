/*
 * Holds reports and field tips in memory as rows that pair a company id with a JSON record. Route
 * sets reach the same instance through of, and the constructor fills in the demo rows. The
 * operations on rows each take the one mutex for their whole length and hand out copies, so a
 * caller can change its result without touching the store. Reports leave by dismissal or with
 * their video, tips by being taken.
 */
#include "tests/backend/moderation_store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace quorlen::test {
namespace {

// The backend hands back an untyped pointer for this key and of casts it unchecked, so nothing of
// another type may be shared under it.
constexpr const char* kModerationStoreKey = "moderation-store";
constexpr const char* kAcmeCompany = "company-acme";

// Current UTC time in whole seconds; the milliseconds are a literal ".000". The text has 24
// characters, well within the buffer, and gmtime_r keeps handlers on different threads from
// sharing a result.
std::string moderationNow() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

// A missing key or a value that is not a string counts as no match instead of throwing. The
// lookups rely on this, since a tip may lack "public_id".
bool moderationIdIs(const nlohmann::ordered_json& record, const char* key, const std::string& id) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() && it->get<std::string>() == id;
}

}  // namespace

std::shared_ptr<ModerationStore> ModerationStore::of(TestBackend& backend) {
  return std::static_pointer_cast<ModerationStore>(
      backend.share(kModerationStoreKey, [] { return std::make_shared<ModerationStore>(); }));
}

// Needs no lock: no other thread can know the object while it is being constructed.
ModerationStore::ModerationStore() { seedAcme(); }

// Three reports on two videos, one of them without the video's record and one
// without its reporter; two tips on demo clips, one known only by "_id".
void ModerationStore::seedAcme() {
  // Seeded ids lack the "new" part of generated ones, so "report-1" can never clash with
  // "report-new-1".
  reports_.push_back({kAcmeCompany, Json{{"_id", "report-1"},
                                         {"videoId", "demo-acme-2"},
                                         {"video", Json{{"titulo", "Técnicas de vendas consultivas"}, {"url", ""}}},
                                         {"reason", "Conteúdo impróprio"},
                                         {"description", "Mostra dados de um cliente."},
                                         {"reporterId", Json{{"_id", "b2b-user"}, {"username", "bruno"}}},
                                         {"createdAt", "2026-12-07T11:00:00Z"}}});
  reports_.push_back({kAcmeCompany, Json{{"_id", "report-2"},
                                         {"videoId", "demo-acme-2"},
                                         {"reason", "Spam"},
                                         {"reporterId", Json{{"_id", "b2b-eva"}, {"username", "eva"}}},
                                         {"createdAt", "2026-12-08T12:00:00Z"}}});
  reports_.push_back({kAcmeCompany, Json{{"_id", "report-3"},
                                         {"videoId", "demo-acme-1"},
                                         {"video", Json{{"titulo", "Segurança no trabalho: uso de EPI"}, {"url", ""}}},
                                         {"reason", "Informação incorreta"},
                                         {"createdAt", "2026-12-09T09:30:00Z"}}});
  tips_.push_back(
      {kAcmeCompany, Json{{"_id", "tip-acme-1"},
                          {"public_id", "demo-tip-1"},
                          {"titulo", "Dica: conferir o EPI antes do turno"},
                          {"url", "/media/demo-tip-1.mp4"},
                          {"description", "Trinta segundos que evitam um acidente."},
                          {"tags", Json::array({"segurança"})},
                          {"submittedBy", Json{{"_id", "b2b-user"}, {"username", "bruno"}, {"department", "Vendas"}}},
                          {"status", "pending"}}});
  tips_.push_back({kAcmeCompany, Json{{"_id", "tip-acme-2"},
                                      {"titulo", "Dica: organizar a rota de visitas"},
                                      {"url", "/media/tip-acme-2.mp4"},
                                      {"description", ""},
                                      {"tags", Json::array()},
                                      {"submittedBy", Json{{"_id", "b2b-eva"}, {"username", "eva"}}},
                                      {"status", "pending"}}});
}

// Overwrites any "_id" the caller sent. The counter is shared with addTip: a first report becomes
// "report-new-1" and a tip after it "tip-new-2".
nlohmann::ordered_json ModerationStore::addReport(const std::string& companyId, Json report) {
  std::lock_guard lock(mutex_);
  report["_id"] = "report-new-" + std::to_string(++counter_);
  // Only the key's presence counts, so a "createdAt" that is null is kept as it is.
  if (!report.contains("createdAt")) report["createdAt"] = moderationNow();
  reports_.push_back({companyId, report});
  return report;
}

// Rows come in the order they were added; an unknown company gets an empty list.
std::vector<nlohmann::ordered_json> ModerationStore::reports(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> list;
  for (const Row& row : reports_) {
    if (row.companyId == companyId) list.push_back(row.record);
  }
  return list;
}

// Both the company and the id must match, so one company cannot dismiss another's report. False
// means nothing was removed, as on a second dismissal.
bool ModerationStore::dismissReport(const std::string& companyId, const std::string& reportId) {
  std::lock_guard lock(mutex_);
  return std::erase_if(reports_, [&](const Row& row) {
           return row.companyId == companyId && moderationIdIs(row.record, "_id", reportId);
         }) > 0;
}

// Looks at reports of every company, unlike the other operations. With the demo rows,
// "demo-acme-2" removes report-1 and report-2 and leaves report-3.
void ModerationStore::forgetVideo(const std::string& videoId) {
  std::lock_guard lock(mutex_);
  std::erase_if(reports_, [&](const Row& row) { return moderationIdIs(row.record, "videoId", videoId); });
}

// Sets the status whatever the caller sent, which pendingTips depends on.
nlohmann::ordered_json ModerationStore::addTip(const std::string& companyId, Json tip) {
  std::lock_guard lock(mutex_);
  tip["_id"] = "tip-new-" + std::to_string(++counter_);
  tip["status"] = "pending";
  tips_.push_back({companyId, tip});
  return tip;
}

// No status is checked: the seeded and added rows all start as pending, and a decided tip leaves
// the list through takeTip.
std::vector<nlohmann::ordered_json> ModerationStore::pendingTips(const std::string& companyId) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> list;
  for (const Row& row : tips_) {
    if (row.companyId == companyId) list.push_back(row.record);
  }
  return list;
}

// Finding and removing happen under one lock, so when two handlers decide the same tip at once,
// one gets the record and the other gets none.
std::optional<nlohmann::ordered_json> ModerationStore::takeTip(const std::string& companyId, const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(tips_.begin(), tips_.end(), [&](const Row& row) {
    return row.companyId == companyId &&
           (moderationIdIs(row.record, "public_id", id) || moderationIdIs(row.record, "_id", id));
  });
  if (found == tips_.end()) return std::nullopt;
  // The record must be moved out before the erase, which invalidates the iterator.
  Json tip = std::move(found->record);
  tips_.erase(found);
  return tip;
}

}  // namespace quorlen::test
