/*
 * Serves a scripted tutor: it lists a user's conversations, returns the messages of one, and
 * answers questions with canned text picked by keyword. The three routes share one State through a
 * shared pointer, and each works out the caller from the bearer token before it takes the mutex.
 * Asking appends the question and its answer to a conversation, which the two GET routes then
 * show. One user starts with two seeded conversations.
 */
#include "tests/backend/sample_data_ai_tutor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::test {
namespace ai_tutor_demo {
namespace {

using Json = nlohmann::ordered_json;

// Must match the token format that the session sample data hands out, or signed-in users get 401
// here.
constexpr const char* kTutorBearerPrefix = "Bearer demo-token-";

struct Conversation {
  std::string id;
  std::string createdAt;
  // The latest question in full; it is not shortened.
  std::string lastSnippet;
  Json messages = Json::array();
};

// Conversations by user id, oldest first; the handlers run on the backend's
// thread.
struct State {
  std::mutex mutex;
  std::map<std::string, std::vector<Conversation>> byUser;
  // Counts across all users. The seeded ids have a different form, so "ai-session-1" cannot clash
  // with them.
  int nextId = 1;
  // One clock for all users, moved on by each accepted question.
  int nextMinute = 0;
};

// The id is taken from the token without looking up an account; an id with no conversations simply
// gets an empty list.
std::optional<std::string> tutorCaller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kTutorBearerPrefix, 0) != 0) return std::nullopt;
  std::string id = header->substr(std::string(kTutorBearerPrefix).size());
  if (id.empty()) return std::nullopt;
  return id;
}

Reply tutorUnauthorized() { return Reply::json(401, Json{{"error", "Não autenticado."}}); }

Json tutorSource(const char* videoId, const char* title, int second) {
  return Json{{"videoId", videoId}, {"videoTitle", title}, {"timestampInVideo", second}};
}

Json tutorMessage(const char* sender, const std::string& text, const std::string& at, Json sources) {
  return Json{{"sender", sender}, {"text", text}, {"timestamp", at}, {"sources", std::move(sources)}};
}

// Finds the words anywhere in the text, so "viage" covers both "viagem" and "viagens". Only the
// text is put in lower case, so the words must be given that way.
bool mentions(std::string text, std::initializer_list<const char*> words) {
  // The unsigned char parameter matters: tolower() is undefined for the negative values that UTF-8
  // bytes can have as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

constexpr const char* kEpi = "Segurança no trabalho: uso de EPI";
constexpr const char* kWelcome = "Boas-vindas à Acme Academy";
constexpr const char* kElectrical = "Aula 2: Segurança em instalações elétricas";
constexpr const char* kSales = "Técnicas de vendas consultivas";

// The canned answer to a question, with the passages it cites.
std::pair<std::string, Json> tutorAnswerTo(const std::string& question) {
  // The topics are tried in order and the first match wins: a question with both "reembolso" and
  // "cliente" gets the travel answer, not the sales one.
  if (mentions(question, {"reembolso", "viage"})) {
    return {
        "Despesas de viagem corporativa são reembolsadas em até 30 dias, com as notas fiscais anexadas ao "
        "relatório de despesas e a aprovação do gestor.",
        Json::array({tutorSource("demo-acme-3", kWelcome, 95)})};
  }
  if (mentions(question, {"presente", "compliance", "brinde"})) {
    return {
        "Presentes de fornecedores só podem ser aceitos até o valor de R$ 100 e sempre registrados no canal "
        "de compliance.",
        Json::array({tutorSource("demo-acme-3", kWelcome, 200)})};
  }
  // Accents are not stripped by mentions(), so both spellings are listed.
  if (mentions(question, {"segurança", "seguranca", "norma", "epi"})) {
    return {
        "Use sempre os EPIs indicados para a tarefa, confira o estado deles antes do turno e desligue a energia "
        "antes de qualquer intervenção elétrica.",
        Json::array({tutorSource("demo-acme-1", kEpi, 75), tutorSource("demo-acme-5", kElectrical, 130)})};
  }
  if (mentions(question, {"venda", "cliente"})) {
    return {"Comece pelas perguntas abertas: entenda o problema do cliente antes de apresentar a solução.",
            Json::array({tutorSource("demo-acme-2", kSales, 42)})};
  }
  // The fallback cites nothing, but its sources are still an array, not null.
  return {
      "Não encontrei esse assunto nas transcrições dos treinamentos. Tente perguntar sobre segurança, "
      "reembolso de viagens ou compliance.",
      Json::array()};
}

void seedBruno(State& state) {
  Conversation travel;
  travel.id = "ai-session-bruno-1";
  travel.createdAt = "2025-03-05T14:07:00Z";
  travel.lastSnippet = "Qual a política de reembolso para viagens corporativas?";
  travel.messages.push_back(tutorMessage("user", travel.lastSnippet, "2025-03-05T14:07:00Z", Json::array()));
  // The seeded answers come from the same function as live ones, so they stay in step when the
  // canned text changes.
  auto [travelText, travelSources] = tutorAnswerTo(travel.lastSnippet);
  travel.messages.push_back(tutorMessage("ai", travelText, "2025-03-05T14:07:04Z", travelSources));

  Conversation safety;
  safety.id = "ai-session-bruno-2";
  safety.createdAt = "2025-03-10T09:30:00Z";
  safety.lastSnippet = "Quais são as principais normas de segurança do trabalho?";
  safety.messages.push_back(tutorMessage("user", safety.lastSnippet, "2025-03-10T09:30:00Z", Json::array()));
  auto [safetyText, safetySources] = tutorAnswerTo(safety.lastSnippet);
  safety.messages.push_back(tutorMessage("ai", safetyText, "2025-03-10T09:30:05Z", safetySources));

  // Stored oldest first, the order in which new conversations are appended.
  state.byUser["b2b-user"] = {travel, safety};
}

}  // namespace
}  // namespace ai_tutor_demo

void installAiTutorSampleData(TestBackend& backend) {
  using namespace ai_tutor_demo;
  auto state = std::make_shared<State>();
  seedBruno(*state);

  backend.onHandler("GET", "/api/ai/sessions", [state](const RecordedRequest& request) {
    auto id = tutorCaller(request);
    if (!id) return tutorUnauthorized();
    std::lock_guard<std::mutex> lock(state->mutex);
    Json list = Json::array();
    // Indexing the map adds an empty list for a user seen for the first time, so even this read
    // needs the lock.
    const auto& conversations = state->byUser[*id];
    // Walks backwards to list the newest conversation first. The order is that of creation: a new
    // question in an older conversation does not move it up.
    for (auto it = conversations.rbegin(); it != conversations.rend(); ++it) {
      list.push_back(Json{{"_id", it->id}, {"createdAt", it->createdAt}, {"lastSnippet", it->lastSnippet}});
    }
    return Reply::json(200, list);
  });

  backend.onHandler("GET", "/api/ai/sessions/:id", [state](const RecordedRequest& request) {
    auto id = tutorCaller(request);
    if (!id) return tutorUnauthorized();
    std::lock_guard<std::mutex> lock(state->mutex);
    // Only the caller's own conversations are searched, so another user's conversation id gives
    // 404.
    for (const Conversation& c : state->byUser[*id]) {
      if (c.id == request.params.at("id")) return Reply::json(200, Json{{"messages", c.messages}});
    }
    return Reply::json(404, Json{{"error", "Sessão não encontrada."}});
  });

  backend.onHandler("POST", "/api/ai/ask", [state](const RecordedRequest& request) {
    auto id = tutorCaller(request);
    if (!id) return tutorUnauthorized();
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    // The object test comes first because looking up a key throws on arrays and strings. A missing
    // "message" is inserted as null by the lookup and then fails the string test.
    if (!body.is_object() || !body["message"].is_string() ||
        (body.contains("sessionId") && !body["sessionId"].is_string())) {
      return Reply::json(400, Json{{"error", "Corpo inválido."}});
    }
    const std::string question = body["message"];
    const std::string asked = body.value("sessionId", "");
    std::lock_guard<std::mutex> lock(state->mutex);
    char at[32];
    // Made-up times that advance a minute per question: the first is 10:00, the second 10:01, and
    // the 61st is back at 10:00.
    std::snprintf(at, sizeof at, "2025-04-01T10:%02d:00Z", state->nextMinute++ % 60);
    auto& conversations = state->byUser[*id];
    // No id, an empty id or an unknown one finds nothing and starts a new conversation; the answer
    // tells the client its id.
    auto found = std::find_if(conversations.begin(), conversations.end(),
                              [&](const Conversation& c) { return !asked.empty() && c.id == asked; });
    if (found == conversations.end()) {
      Conversation fresh;
      fresh.id = "ai-session-" + std::to_string(state->nextId++);
      fresh.createdAt = at;
      conversations.push_back(std::move(fresh));
      // push_back() can move the elements, which invalidates the old iterator, so it is taken
      // again.
      found = conversations.end() - 1;
    }
    auto [text, sources] = tutorAnswerTo(question);
    // Built once and used twice, so the stored message and the one sent back are identical.
    Json answer = tutorMessage("ai", text, at, sources);
    found->messages.push_back(tutorMessage("user", question, at, Json::array()));
    found->messages.push_back(answer);
    found->lastSnippet = question;
    return Reply::json(200, Json{{"sessionId", found->id}, {"message", answer}});
  });
}

}  // namespace quorlen::test
