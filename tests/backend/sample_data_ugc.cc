/*
 * Serves the tip-submission routes from memory: title check, submit, pending list and moderation.
 * The title set lives in a State shared by the check and submit handlers, while the tips
 * themselves wait in the backend's ModerationStore. A submitted tip claims its title, enters that
 * store and stays there until a moderator decides on it. Approval turns the record into a
 * CatalogueAddition for the demo catalogue; a rejected tip goes no further than the reply.
 */
#include "tests/backend/sample_data_ugc.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/backend/demo_user_store.h"
#include "tests/backend/moderation_store.h"
#include "tests/backend/sample_data_catalogue.h"

namespace quorlen::test {
namespace ugc_demo {
namespace {

using Json = nlohmann::ordered_json;

// Holds the scheme and the demo prefix together, so what follows it in the header is the bare
// account id.
constexpr const char* kBearerPrefix = "Bearer demo-token-";
constexpr const char* kTenantKey = "DEMO_B2B_ACME_KEY";
constexpr const char* kCompany = "company-acme";

// The Acme accounts; managers and administrators moderate.
const std::set<std::string> kLearners = {"b2b-user", "b2b-mgr", "b2b-adm"};
// Has to stay a subset of kLearners: ugcCaller admits ids against that set first, so an id listed
// only here would get 401 instead of moderator rights.
const std::set<std::string> kModerators = {"b2b-mgr", "b2b-adm"};

// Titles are kept as titleKey makes them, under `mutex`. No route removes one, so a title stays
// taken after its tip is rejected.
struct State {
  std::mutex mutex;
  std::set<std::string> takenTitles;
};

// Searching with rfind from position 0 matches the prefix at the very start only. "Bearer
// demo-token-b2b-mgr" gives "b2b-mgr"; a missing header, another prefix or an unlisted id gives
// nullopt, which the routes answer with 401.
std::optional<std::string> ugcCaller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
  std::string id = header->substr(std::string(kBearerPrefix).size());
  if (!kLearners.count(id)) return std::nullopt;
  return id;
}

// Folds a title for comparison: "  Dica: Pausa " becomes "dica: pausa", while blanks inside the
// title stay. The lambdas take unsigned char because isspace and tolower are undefined for
// negative char values.
std::string titleKey(std::string title) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  title.erase(title.begin(), std::find_if_not(title.begin(), title.end(), blank));
  // base() of the reverse iterator points just past the last non-blank character. A title of
  // blanks only is already empty here, so this erases nothing.
  title.erase(std::find_if_not(title.rbegin(), title.rend(), blank).base(), title.end());
  std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
  return title;
}

// contains() has to come first, since operator[] on a const Json must not be given a missing key.
bool isText(const Json& body, const char* key) { return body.contains(key) && body[key].is_string(); }

Reply ugcUnauthorized() { return Reply::json(401, Json{{"error", "Não autenticado."}}); }

std::string ugcTextOf(const Json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Expects a tip that has been through ugcOnHost, so that mediaUrl is already absolute. An empty
// "public_id" falls back to "_id", missing texts become empty strings, and tags that are not
// strings are dropped.
CatalogueAddition approvedTip(const Json& tip) {
  CatalogueAddition video;
  video.id = ugcTextOf(tip, "public_id");
  if (video.id.empty()) video.id = ugcTextOf(tip, "_id");
  video.companyId = kCompany;
  video.title = ugcTextOf(tip, "titulo");
  video.mediaUrl = ugcTextOf(tip, "url");
  auto author = tip.find("submittedBy");
  if (author != tip.end() && author->is_object()) video.creatorId = ugcTextOf(*author, "_id");
  video.quiz = Json::array();
  auto tags = tip.find("tags");
  if (tags != tip.end() && tags->is_array()) {
    for (const Json& tag : *tags) {
      if (tag.is_string()) video.tags.push_back(tag.get<std::string>());
    }
  }
  video.ugc = true;
  return video;
}

// Uses the host the client itself addressed, port included, so the links it gets back lead to this
// same backend.
std::string ugcHostOf(const RecordedRequest& request) {
  return "http://" + request.header("Host").value_or("127.0.0.1");
}

// Demo tips keep their clips on the backend's own host.
Json ugcOnHost(Json tip, const RecordedRequest& request) {
  auto url = tip.find("url");
  if (url != tip.end() && url->is_string() && url->get<std::string>().starts_with("/")) {
    *url = ugcHostOf(request) + url->get<std::string>();
  }
  return tip;
}

// The id doubles as the username unless the user store exists and knows the account, so a tip has
// an author even without the demo accounts.
Json ugcAuthor(TestBackend& backend, const std::string& id) {
  Json author{{"_id", id}, {"username", id}};
  if (auto users = DemoUserStore::of(backend)) {
    if (auto account = users->byId(id)) author["username"] = account->username;
  }
  // The demo's one learner with a department.
  if (id == "b2b-user") author["department"] = "Vendas";
  return author;
}

}  // namespace
}  // namespace ugc_demo

void installUgcSampleData(TestBackend& backend) {
  using namespace ugc_demo;
  // The handlers outlive this function, so each one that needs the titles holds its own shared_ptr
  // to them.
  auto state = std::make_shared<State>();
  for (const char* title : {"Dica: atalho no CRM para follow-up", "Dica: checklist antes da visita",
                            "Dica: pausa ativa de 2 minutos", "Dica: resumo da reunião em 3 linhas"}) {
    // Seeds go through titleKey like the lookups; stored raw, their capitals would keep them from
    // ever matching.
    state->takenTitles.insert(titleKey(title));
  }

  backend.onHandler("GET", "/api/b2b/ugc/check-title", [state](const RecordedRequest& request) {
    // This route goes by the tenant key, not the bearer token. An absent header compares unequal
    // to the key and so gets 401 too.
    if (request.header("x-api-key") != kTenantKey) return ugcUnauthorized();
    std::string title = request.queryValue("title").value_or("");
    std::lock_guard<std::mutex> lock(state->mutex);
    // The answer reserves nothing: submit looks the title up again under the same mutex. A blank
    // title reads as available here, since submit never stores one.
    return Reply::json(200, Json{{"available", !state->takenTitles.count(titleKey(title))}});
  });

  auto store = ModerationStore::of(backend);
  TestBackend* server = &backend;

  backend.onHandler("POST", "/api/b2b/ugc/submit", [state, store, server](const RecordedRequest& request) {
    auto id = ugcCaller(request);
    if (!id) return ugcUnauthorized();
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    // The isText tests guard the get<std::string>() after them, which throws on other types. A
    // title of blanks is refused, whereas "url" and "public_id" only have to be strings.
    if (!body.is_object() || !isText(body, "titulo") || !isText(body, "url") || !isText(body, "public_id") ||
        titleKey(body["titulo"].get<std::string>()).empty()) {
      return Reply::json(400, Json{{"error", "Título, url e public_id são obrigatórios."}});
    }
    // Held from the lookup until the tip is stored, so of two simultaneous submissions with the
    // same title one gets 201 and the other 409.
    std::lock_guard<std::mutex> lock(state->mutex);
    const std::string key = titleKey(body["titulo"].get<std::string>());
    if (state->takenTitles.count(key)) return Reply::json(409, Json{{"error", "DUPLICATE_TITLE"}});
    state->takenTitles.insert(key);
    Json tip = {{"public_id", body["public_id"]},
                {"titulo", body["titulo"]},
                {"url", body["url"]},
                {"description", body.value("description", "")},
                {"tags", body.contains("tags") ? body["tags"] : Json::array()},
                {"thumbnailUrl", body.contains("thumbnailUrl") ? body["thumbnailUrl"] : Json()},
                {"submittedBy", ugcAuthor(*server, *id)}};
    tip = store->addTip(kCompany, std::move(tip));
    return Reply::json(201, Json{{"message", "Dica enviada para moderação."}, {"video", tip}});
  });

  backend.onHandler("GET", "/api/b2b/ugc/pending", [store](const RecordedRequest& request) {
    auto id = ugcCaller(request);
    if (!id) return ugcUnauthorized();
    if (!kModerators.count(*id)) return Reply::json(403, Json{{"error", "Acesso negado."}});
    Json list = Json::array();
    for (Json& tip : store->pendingTips(kCompany)) list.push_back(ugcOnHost(std::move(tip), request));
    return Reply::json(200, list);
  });

  backend.onHandler("POST", "/api/b2b/ugc/:id/moderate", [store, server](const RecordedRequest& request) {
    auto caller = ugcCaller(request);
    if (!caller) return ugcUnauthorized();
    if (!kModerators.count(*caller)) return Reply::json(403, Json{{"error", "Acesso negado."}});
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    // A missing or non-text status becomes "" and fails the next check. That happens before
    // takeTip, so a bad request leaves the tip pending.
    const std::string status = isText(body, "status") ? body["status"].get<std::string>() : "";
    if (status != "approved" && status != "rejected") return Reply::json(400, Json{{"error", "Status inválido."}});
    auto taken = store->takeTip(kCompany, request.params.at("id"));
    if (!taken) return Reply::json(404, Json{{"error", "Dica não encontrada."}});
    Json done = ugcOnHost(std::move(*taken), request);
    // Set after the take, so the reply shows the decision; approvedTip does not read it.
    done["status"] = status;
    // An approved tip joins the company's quick tips ("/videos?filter=ugc").
    if (status == "approved") addToDemoCatalogue(*server, approvedTip(done));
    return Reply::json(200, Json{{"message", "Moderação registrada."}, {"video", done}});
  });
}

}  // namespace quorlen::test
