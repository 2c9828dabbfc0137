/*
 * Keeps an in-memory record of who follows whom among the demo accounts, files moderation reports
 * and lists a buyer's orders. One FeedDemo object holds the follow sets and the links to the
 * backend and the moderation store; its methods run as route handlers, one at a time. The voucher
 * route bypasses that object and asks the order store directly. Every handler resolves the caller
 * from the bearer token first and answers 401 before it looks at the rest of the request.
 */
#include "tests/backend/sample_data_feed.h"

#include "tests/backend/demo_user_store.h"
#include "tests/backend/moderation_store.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/shop_order_store.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

// What follows this prefix is the account id itself: "Bearer demo-token-b2b-mgr" names "b2b-mgr".
constexpr const char* kFeedTokenPrefix = "Bearer demo-token-";

// The demo accounts of installSampleData.
const std::set<std::string>& demoAccounts() {
  // Built once, on the first call. The same set judges callers and follow targets: an id missing
  // here is a 401 as caller and a 404 as target.
  static const std::set<std::string> ids = {"social-user", "social-mgr", "social-adm", "b2b-user", "b2b-mgr",
                                            "b2b-adm",     "niche-user", "niche-mgr",  "niche-adm"};
  return ids;
}

Reply feedError(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

// Handlers run on the backend's own thread: every read and change of the
// demo state holds the lock.
class FeedDemo {
 public:
  // `self` must own this very object: the handlers capture it, which keeps the follow sets alive
  // after installation returns. The backend is held as a plain pointer and used again when a
  // report arrives. Both fields are set before the first route is registered, so no handler can
  // see them unset.
  void install(TestBackend& backend, const std::shared_ptr<FeedDemo>& self) {
    backend_ = &backend;
    moderation_ = ModerationStore::of(backend);
    // Takes the lock and then calls the member function. The mutex is not recursive, so a handler
    // method must not lock it again.
    auto route = [&](const char* method, const char* pattern, Reply (FeedDemo::*handler)(const RecordedRequest&)) {
      backend.onHandler(method, pattern, [self, handler](const RecordedRequest& r) {
        std::lock_guard lock(self->mutex_);
        return ((*self).*handler)(r);
      });
    };
    route("POST", "/social/follow/:userId", &FeedDemo::toggleFollow);
    route("GET", "/social/status/:userId", &FeedDemo::followStatus);
    route("POST", "/moderation/report", &FeedDemo::report);
    // The caller's orders live in the shop's store, with every order placed since.
    auto orders = ShopOrderStore::of(backend);
    // Reads no field of FeedDemo, hence no lock here.
    backend.onHandler("GET", "/ecommerce/my-vouchers", [orders](const RecordedRequest& request) {
      auto who = callerId(request);
      if (!who) return feedError(401, "Token inválido ou expirado.");
      Json list = Json::array();
      for (auto& order : orders->ofBuyer(*who)) list.push_back(std::move(order));
      return Reply::json(200, list);
    });
  }

 private:
  static std::optional<std::string> callerId(const RecordedRequest& request) {
    auto header = request.header("Authorization");
    // rfind with position 0 matches only at the very start of the header.
    if (!header || header->rfind(kFeedTokenPrefix, 0) != 0) return std::nullopt;
    std::string id = header->substr(std::string(kFeedTokenPrefix).size());
    if (!demoAccounts().count(id)) return std::nullopt;
    return id;
  }

  Reply toggleFollow(const RecordedRequest& request) {
    auto who = callerId(request);
    if (!who) return feedError(401, "Token inválido ou expirado.");
    const std::string& target = request.params.at("userId");
    if (!demoAccounts().count(target)) return feedError(404, "Usuário não encontrado.");
    if (target == *who) return feedError(400, "Você não pode seguir a si mesmo.");
    auto& followed = following_[*who];
    // insert reports true only when the target was not yet in the set. A first POST therefore
    // answers true; a second finds the target, removes it and answers false.
    const bool now = followed.insert(target).second;
    if (!now) followed.erase(target);
    return Reply::json(200, Json{{"following", now}});
  }

  Reply followStatus(const RecordedRequest& request) {
    auto who = callerId(request);
    if (!who) return feedError(401, "Token inválido ou expirado.");
    const std::string& target = request.params.at("userId");
    if (!demoAccounts().count(target)) return feedError(404, "Usuário não encontrado.");
    // The subscript creates an empty set for a caller who has followed nobody, so even this GET
    // changes the map and needs the lock.
    return Reply::json(200, Json{{"following", following_[*who].count(target) > 0}});
  }

  Reply report(const RecordedRequest& request) {
    auto who = callerId(request);
    if (!who) return feedError(401, "Token inválido ou expirado.");
    // A malformed body leaves this null; both required fields then read as empty and the request
    // ends in the 400 below.
    Json body;
    try {
      body = request.json();
    } catch (const nlohmann::json::exception&) {
    }
    // Missing, non-string and empty fields all come out as "".
    auto text = [&](const char* name) -> std::string {
      return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : "";
    };
    const std::string videoId = text("videoId");
    const std::string reason = text("reason");
    if (videoId.empty() || reason.empty()) return feedError(400, "Informe o vídeo e o motivo.");
    // The console's moderation lists it under the video's company.
    Json record{{"videoId", videoId}};
    // The video's company comes first, then the reporter's own, then "default". A video the
    // catalogue lookup does not find is still reported, only without the "video" part.
    std::string company;
    if (auto video = describeDemoCatalogueVideo(*backend_, request, videoId)) {
      company = (*video)["companyId"].get<std::string>();
      record["video"] = Json{{"titulo", (*video)["titulo"]}, {"url", (*video)["url"]}};
    }
    record["reason"] = reason;
    if (!text("description").empty()) record["description"] = text("description");
    // The id stands in as username unless the user store exists and knows the account.
    Json reporter{{"_id", *who}, {"username", *who}};
    if (auto users = DemoUserStore::of(*backend_)) {
      if (auto account = users->byId(*who)) {
        reporter["username"] = account->username;
        if (company.empty()) company = account->companyId;
      }
    }
    record["reporterId"] = std::move(reporter);
    moderation_->addReport(company.empty() ? "default" : company, std::move(record));
    return Reply::json(201, Json{{"message", "Denúncia recebida. Obrigado!"}});
  }

  std::mutex mutex_;
  // Caller id to the ids followed. An empty set means the same as no entry.
  std::map<std::string, std::set<std::string>> following_;
  TestBackend* backend_ = nullptr;
  std::shared_ptr<ModerationStore> moderation_;
};

}  // namespace

void installFeedSampleData(TestBackend& backend) {
  auto demo = std::make_shared<FeedDemo>();
  demo->install(backend, demo);
}

}  // namespace quorlen::test
