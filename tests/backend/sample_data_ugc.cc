#include "tests/backend/sample_data_ugc.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorlen::test {
namespace ugc_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kBearerPrefix = "Bearer demo-token-";
constexpr const char* kTenantKey = "DEMO_B2B_ACME_KEY";

// The Acme accounts; managers and administrators moderate.
const std::set<std::string> kLearners = {"b2b-user", "b2b-mgr", "b2b-adm"};
const std::set<std::string> kModerators = {"b2b-mgr", "b2b-adm"};

struct State {
  std::mutex mutex;
  std::set<std::string> takenTitles;
  std::vector<Json> pending;
  int nextId = 1;
};

std::optional<std::string> ugcCaller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
  std::string id = header->substr(std::string(kBearerPrefix).size());
  if (!kLearners.count(id)) return std::nullopt;
  return id;
}

std::string titleKey(std::string title) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  title.erase(title.begin(), std::find_if_not(title.begin(), title.end(), blank));
  title.erase(std::find_if_not(title.rbegin(), title.rend(), blank).base(), title.end());
  std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
  return title;
}

bool isText(const Json& body, const char* key) { return body.contains(key) && body[key].is_string(); }

Reply ugcUnauthorized() { return Reply::json(401, Json{{"error", "Não autenticado."}}); }

}  // namespace
}  // namespace ugc_demo

void installUgcSampleData(TestBackend& backend) {
  using namespace ugc_demo;
  auto state = std::make_shared<State>();
  for (const char* title : {"Dica: atalho no CRM para follow-up", "Dica: checklist antes da visita",
                            "Dica: pausa ativa de 2 minutos", "Dica: resumo da reunião em 3 linhas"}) {
    state->takenTitles.insert(titleKey(title));
  }

  backend.onHandler("GET", "/api/b2b/ugc/check-title", [state](const RecordedRequest& request) {
    if (request.header("x-api-key") != kTenantKey) return ugcUnauthorized();
    std::string title = request.queryValue("title").value_or("");
    std::lock_guard<std::mutex> lock(state->mutex);
    return Reply::json(200, Json{{"available", !state->takenTitles.count(titleKey(title))}});
  });

  backend.onHandler("POST", "/api/b2b/ugc/submit", [state](const RecordedRequest& request) {
    auto id = ugcCaller(request);
    if (!id) return ugcUnauthorized();
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    if (!body.is_object() || !isText(body, "titulo") || !isText(body, "url") || !isText(body, "public_id") ||
        titleKey(body["titulo"].get<std::string>()).empty()) {
      return Reply::json(400, Json{{"error", "Título, url e public_id são obrigatórios."}});
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    const std::string key = titleKey(body["titulo"].get<std::string>());
    if (state->takenTitles.count(key)) return Reply::json(409, Json{{"error", "DUPLICATE_TITLE"}});
    state->takenTitles.insert(key);
    Json tip = {{"_id", "ugc-" + std::to_string(state->nextId++)},
                {"public_id", body["public_id"]},
                {"titulo", body["titulo"]},
                {"url", body["url"]},
                {"description", body.value("description", "")},
                {"tags", body.contains("tags") ? body["tags"] : Json::array()},
                {"thumbnailUrl", body.contains("thumbnailUrl") ? body["thumbnailUrl"] : Json()},
                {"author", *id},
                {"status", "pending"}};
    state->pending.push_back(tip);
    return Reply::json(201, Json{{"message", "Dica enviada para moderação."}, {"video", tip}});
  });

  backend.onHandler("GET", "/api/b2b/ugc/pending", [state](const RecordedRequest& request) {
    auto id = ugcCaller(request);
    if (!id) return ugcUnauthorized();
    if (!kModerators.count(*id)) return Reply::json(403, Json{{"error", "Acesso negado."}});
    std::lock_guard<std::mutex> lock(state->mutex);
    return Reply::json(200, Json(state->pending));
  });

  backend.onHandler("POST", "/api/b2b/ugc/:id/moderate", [state](const RecordedRequest& request) {
    auto caller = ugcCaller(request);
    if (!caller) return ugcUnauthorized();
    if (!kModerators.count(*caller)) return Reply::json(403, Json{{"error", "Acesso negado."}});
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    const std::string status = isText(body, "status") ? body["status"].get<std::string>() : "";
    if (status != "approved" && status != "rejected") return Reply::json(400, Json{{"error", "Status inválido."}});
    const std::string id = request.params.at("id");
    std::lock_guard<std::mutex> lock(state->mutex);
    auto found = std::find_if(state->pending.begin(), state->pending.end(),
                              [&id](const Json& tip) { return tip["_id"] == id || tip["public_id"] == id; });
    if (found == state->pending.end()) return Reply::json(404, Json{{"error", "Dica não encontrada."}});
    Json done = *found;
    done["status"] = status;
    state->pending.erase(found);
    return Reply::json(200, Json{{"message", "Moderação registrada."}, {"video", done}});
  });
}

}  // namespace quorlen::test
