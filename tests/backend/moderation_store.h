#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// What the console moderates, for every company: reports against videos (sent
// from the feed, listed and dismissed by the console, gone with their video)
// and field tips awaiting moderation (sent by learners, approved or rejected
// by the console). One store per backend, so the feed's, the catalogue's, the
// tip routes and the console's routes see the same rows. Safe to call from any
// handler; it never calls out while it holds its lock.
//
// Report records are as the console lists them: "_id", "videoId", "video"
// {"titulo", "url"} when the video was known, "reason", "description",
// "reporterId" {"_id", "username"} when the reporter was known, "createdAt".
// Tip records: "_id", "public_id" (may be missing), "titulo", "url" (a path
// starting with "/" is on the backend's own host), "description", "tags",
// "submittedBy" {"_id", "username", "department"}, "status" "pending".
class ModerationStore {
 public:
  using Json = nlohmann::ordered_json;

  // The one store of `backend`, made (with Acme's demo rows) on first use.
  static std::shared_ptr<ModerationStore> of(TestBackend& backend);
  ModerationStore();

  // Keeps `report` under a fresh "_id" (and "createdAt" now, when it has none);
  // answers the kept record.
  Json addReport(const std::string& companyId, Json report);
  std::vector<Json> reports(const std::string& companyId) const;
  bool dismissReport(const std::string& companyId, const std::string& reportId);
  // The video left the catalogue: its reports have nothing left to judge.
  void forgetVideo(const std::string& videoId);

  // Keeps a pending tip under a fresh "_id"; answers the kept record.
  Json addTip(const std::string& companyId, Json tip);
  std::vector<Json> pendingTips(const std::string& companyId) const;
  // Takes out the pending tip whose "public_id" or "_id" is `id`.
  std::optional<Json> takeTip(const std::string& companyId, const std::string& id);

 private:
  struct Row {
    std::string companyId;
    Json record;
  };

  void seedAcme();

  mutable std::mutex mutex_;
  std::vector<Row> reports_;
  std::vector<Row> tips_;
  std::uint64_t counter_ = 0;
};

}  // namespace quorlen::test
