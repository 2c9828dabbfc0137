/*
 * Serves one user's review question and judges the answer to it. Installing builds a shared State
 * keyed by user id and registers two handlers that both hold it, so a question answered through
 * one is gone for the other. Each handler first takes the user id from the bearer token, then
 * looks the user up under the mutex. Nothing puts a question back, so a fresh one needs a new
 * install.
 */
#include "tests/backend/sample_data_spaced_repetition.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorlen::test {
namespace spaced_repetition_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kBearerPrefix = "Bearer demo-token-";

struct Schedule {
  Json challenge;
  std::int64_t correctOptionIndex = 0;
  std::string explanation;
};

// Open schedules by user id; the handlers run on the backend's thread.
struct State {
  std::mutex mutex;
  std::map<std::string, Schedule> open;
};

// The id is whatever follows the prefix, so "Bearer demo-token-b2b-user" gives "b2b-user". It is
// not checked against known users: an unknown id passes here and simply finds no open schedule.
std::optional<std::string> caller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
  std::string id = header->substr(std::string(kBearerPrefix).size());
  if (id.empty()) return std::nullopt;
  return id;
}

Reply unauthorized() { return Reply::json(401, Json{{"error", "Não autenticado."}}); }

Schedule brunoChallenge() {
  Schedule schedule;
  // Zero-based index into the options below, so 1 is "Acima de 2 metros". It stays out of the
  // challenge JSON, which is sent to the learner as it is.
  schedule.correctOptionIndex = 1;
  schedule.explanation =
      "Acima de 2 metros do nível inferior, com risco de queda, o trabalho é considerado em altura e exige "
      "cinto de segurança tipo paraquedista ancorado.";
  schedule.challenge = {
      {"scheduleId", "srs-bruno-1"},
      {"videoId", "acme-nr35-intro"},
      {"videoTitle", "Segurança no Trabalho em Altura (NR-35)"},
      {"questionText", "A partir de qual altura uma atividade passa a ser considerada trabalho em altura?"},
      {"options", Json::array({"Acima de 1 metro", "Acima de 2 metros", "Acima de 3 metros", "Acima de 5 metros"})},
      {"explanation", schedule.explanation},
      {"intervalTier", 2},
  };
  return schedule;
}

}  // namespace
}  // namespace spaced_repetition_demo

void installSpacedRepetitionSampleData(TestBackend& backend) {
  using namespace spaced_repetition_demo;
  auto state = std::make_shared<State>();
  state->open.emplace("b2b-user", brunoChallenge());

  backend.onHandler("GET", "/api/spaced-repetition/active", [state](const RecordedRequest& request) {
    auto id = caller(request);
    if (!id) return unauthorized();
    std::lock_guard<std::mutex> lock(state->mutex);
    auto found = state->open.find(*id);
    // Having no challenge is a normal answer: status 200 with the JSON literal null as the body.
    if (found == state->open.end()) return Reply::text(200, "null", "application/json");
    return Reply::json(200, found->second.challenge);
  });

  backend.onHandler("POST", "/api/spaced-repetition/answer", [state](const RecordedRequest& request) {
    auto id = caller(request);
    if (!id) return unauthorized();
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    // On a non-const object, operator[] adds a missing key as null, so an absent member fails its
    // type test and gets the 400.
    if (!body.is_object() || !body["scheduleId"].is_string() || !body["selectedOptionIndex"].is_number_integer()) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    auto found = state->open.find(*id);
    if (found == state->open.end() || found->second.challenge["scheduleId"] != body["scheduleId"]) {
      return Reply::json(404, Json{{"error", "Desafio não encontrado."}});
    }
    // Copied because the erase below destroys the map entry while the reply still needs its
    // values. Right and wrong answers both use up the schedule.
    const Schedule schedule = found->second;
    state->open.erase(found);
    return Reply::json(200, Json{{"isCorrect", body["selectedOptionIndex"] == schedule.correctOptionIndex},
                                 {"correctOptionIndex", schedule.correctOptionIndex},
                                 {"explanation", schedule.explanation}});
  });
}

}  // namespace quorlen::test
