/*
 * Answers five content factory and draft moderation routes from one in-memory store of drafts kept
 * per company. Each request first passes a shared wrapper, which turns its bearer token into a
 * Caller and answers 401 or 403 before a handler runs. Render appends a draft, list shows the
 * company's drafts, and approve and reject take one out, approve also handing it to the demo
 * catalogue. The draft lists and the draft counter share one mutex, and handlers that need a body
 * check it before they lock.
 */
#include "tests/backend/sample_data_content_factory.h"

#include <cctype>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/app_settings.h"
#include "tests/backend/sample_data_catalogue.h"

namespace quorlen::test {
namespace content_factory_demo {
namespace {

using Json = nlohmann::ordered_json;

// What follows this prefix is the account id: "Bearer demo-token-b2b-mgr" yields "b2b-mgr".
constexpr const char* kBearerPrefix = "Bearer demo-token-";
constexpr const char* kAcme = "company-acme";

struct Caller {
  std::string id;
  std::string companyId;
  bool manages = false;
};

// Reads company and rights from the id's own text, without looking up an account.
// "b2b-suporte-adm" is Acme's and manages; "b2b-user" is Acme's but does not, so it gets 403
// rather than 401.
std::optional<Caller> callerOf(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
  Caller c;
  c.id = header->substr(std::string(kBearerPrefix).size());
  // A header that ends right after the prefix names nobody and counts as no token.
  if (c.id.empty()) return std::nullopt;
  if (c.id.rfind("b2b-", 0) == 0) {
    c.companyId = kAcme;
  } else if (c.id.rfind("niche-", 0) == 0) {
    c.companyId = "company-chef";
  } else {
    c.companyId = "default";
  }
  // The suffix is tested apart from the company prefix, so an id such as "x-mgr" manages
  // "default", which starts without drafts.
  c.manages = c.id.ends_with("-mgr") || c.id.ends_with("-adm");
  return c;
}

Reply failure(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

// Gives UTC text with the milliseconds fixed at ".000". The result is 24 characters, so it fits
// the buffer with its terminating null.
std::string isoNowMinus(std::chrono::hours ago) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return text;
}

// The Host header carries the port the client used, so links built from it lead back to this same
// backend.
std::string hostOf(const RecordedRequest& request) { return "http://" + request.header("Host").value_or("127.0.0.1"); }

// A missing key and a value of another type both give none, so handlers need a single check for
// either.
std::optional<std::string> textOf(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Empty text counts as blank too. The unsigned char parameter matters: isspace is undefined for
// negative values, which UTF-8 bytes can be in a plain char.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// Checks length and alphabet without decoding. "QUI=" passes; "Q===" fails because its first "="
// stands before the last two places. The length test comes first, so size() - 2 cannot wrap
// around.
bool decodesAsBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  const auto padding = text.find('=');
  if (padding != std::string::npos && padding < text.size() - 2) return false;
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '/' || c == '='; });
}

Json question(const char* text, std::vector<std::string> options, int correct) {
  return Json{{"text", text}, {"options", std::move(options)}, {"correctIndex", correct}};
}

// The answer is the same for every accepted document. Its quiz also seeds the first Acme draft, so
// a change here changes that draft too.
Json cannedScript() {
  Json scenes = Json::array(
      {Json{{"sceneNumber", 1},
            {"title", "Abertura"},
            {"avatarText", "Olá! Hoje vamos conhecer os equipamentos de proteção individual e quando usá-los."},
            {"slideSuggestion", "Capa com o logotipo da empresa e o título do curso"}},
       Json{{"sceneNumber", 2},
            {"title", "Regras principais"},
            {"avatarText", "O capacete e as luvas são obrigatórios em toda a área de produção."},
            {"slideSuggestion", "Ícones de capacete, luvas e óculos"}},
       Json{{"sceneNumber", 3},
            {"title", "Resumo"},
            {"avatarText", "Lembre-se: EPI danificado deve ser trocado imediatamente."},
            {"slideSuggestion", "Lista com os três pontos do curso"}}});
  // The questions differ in shape on purpose of coverage: three, four and two options, and only
  // the second has an "explanation". "correctIndex" counts from zero.
  Json quiz = Json::array(
      {question("Onde o capacete é obrigatório?", {"Na área de produção", "Só no escritório", "Em lugar nenhum"}, 0),
       Json{{"text", "Quem fornece o EPI?"},
            {"options", {"O funcionário", "A empresa", "O cliente", "O sindicato"}},
            {"correctIndex", 1},
            {"explanation", "A empresa fornece o EPI sem custo."}},
       question("O que fazer com um EPI danificado?", {"Usar assim mesmo", "Trocar imediatamente"}, 1)});
  return Json{{"language", "pt-BR"}, {"estimatedDurationSeconds", 95}, {"scenes", scenes}, {"quiz", quiz}};
}

class FactoryDemo {
 public:
  // Seeds Acme alone. The two urls are relative because no request, and so no host, is known yet;
  // list and approve complete them.
  FactoryDemo() {
    Json first = cannedScript();
    drafts_[kAcme] = Json::array(
        {Json{{"_id", "ai-draft-1"},
              {"titulo", "Uso correto de EPI na produção"},
              {"transcript", "Olá! Hoje vamos conhecer os equipamentos de proteção individual e quando usá-los."},
              {"hasQuiz", true},
              {"quiz", first["quiz"]},
              {"createdAt", isoNowMinus(std::chrono::hours(26))},
              {"url", "/media/ai-draft-1.mp4"}},
         Json{{"_id", "ai-draft-2"},
              {"titulo", "Boas práticas de atendimento ao cliente"},
              {"transcript", "Um bom atendimento começa pela escuta atenta do cliente."},
              {"hasQuiz", false},
              {"createdAt", isoNowMinus(std::chrono::hours(3))},
              {"url", "/media/ai-draft-2.mp4"}}});
    // Numbering goes on after the two seeds, so the first render makes "ai-draft-3" and answers
    // "render-3".
    nextDraft_ = 3;
  }

  // Each handler keeps a copy of self, which holds this object alive for as long as the routes
  // exist. The backend is kept as a plain pointer and must outlive its handlers.
  void install(TestBackend& backend, const std::shared_ptr<FactoryDemo>& self) {
    const TestBackend* where = &backend;
    auto route = [&](const char* method, const char* pattern,
                     Reply (FactoryDemo::*handler)(const TestBackend&, const RecordedRequest&, const Caller&)) {
      // The caller is judged here, before dispatch, so every handler may rely on a caller who
      // manages. A new route should be added through this lambda to keep that rule.
      backend.onHandler(method, pattern, [self, handler, where](const RecordedRequest& r) {
        auto who = callerOf(r);
        if (!who) return failure(401, "Não autenticado.");
        if (!who->manages) return failure(403, "Acesso negado.");
        return ((*self).*handler)(*where, r, *who);
      });
    };
    route("POST", "/api/b2b/content-factory/script", &FactoryDemo::script);
    route("POST", "/api/b2b/content-factory/render", &FactoryDemo::render);
    route("GET", "/api/b2b/ai-moderation/drafts", &FactoryDemo::list);
    route("POST", "/api/b2b/ai-moderation/:id/approve", &FactoryDemo::approve);
    route("POST", "/api/b2b/ai-moderation/:id/reject", &FactoryDemo::reject);
  }

 private:
  // Malformed JSON and valid JSON that is not an object both end as none, which the handlers
  // answer with 400.
  static std::optional<Json> bodyOf(const RecordedRequest& request) {
    try {
      Json body = request.json();
      if (body.is_object()) return body;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  Reply script(const TestBackend&, const RecordedRequest& request, const Caller&) {
    auto body = bodyOf(request);
    if (!body) return failure(400, "Requisição inválida.");
    auto file = textOf(*body, "file");
    auto mime = textOf(*body, "mimeType");
    static const std::set<std::string> kKnownTypes = {
        "application/pdf", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "application/vnd.ms-powerpoint", "text/plain"};
    // The file is judged before its type, so a request with both wrong gets the document message.
    if (!file || !decodesAsBase64(*file)) return failure(400, "Documento inválido.");
    if (!mime || !kKnownTypes.contains(*mime)) return failure(400, "Tipo de documento não suportado.");
    return Reply::json(200, Json{{"script", cannedScript()}});
  }

  Reply render(const TestBackend&, const RecordedRequest& request, const Caller& who) {
    auto body = bodyOf(request);
    if (!body) return failure(400, "Requisição inválida.");
    // The known avatars are read from default settings, so this check follows the app when its
    // presenter ids change.
    const app::AppSettings presets;
    const std::set<std::string> avatars = {presets.presenter1Id, presets.presenter2Id, presets.presenter3Id,
                                           presets.presenter4Id};
    static const std::set<std::string> kVoices = {"Formal", "Animado", "Técnico", "Empático"};
    auto avatar = textOf(*body, "avatarId");
    auto voice = textOf(*body, "voiceStyle");
    auto title = textOf(*body, "title");
    auto script = body->find("script");
    if (!avatar || !avatars.contains(*avatar)) return failure(400, "Avatar desconhecido.");
    if (!voice || !kVoices.contains(*voice)) return failure(400, "Estilo de voz desconhecido.");
    if (!title || blank(*title)) return failure(400, "Informe o título do curso.");
    // The is_object test must come first, as indexing a string or an array by key throws. On an
    // object, a missing "scenes" is inserted as null and then fails is_array.
    if (script == body->end() || !script->is_object() || !(*script)["scenes"].is_array() ||
        (*script)["scenes"].empty()) {
      return failure(400, "Roteiro inválido.");
    }
    std::string transcript;
    // Joins the presenter texts with a blank line between them: "A" and "B" become "A\n\nB". A
    // scene that is no object or has no text is passed over.
    for (const auto& scene : (*script)["scenes"]) {
      if (!scene.is_object()) continue;
      if (auto text = textOf(scene, "avatarText")) {
        if (!transcript.empty()) transcript += "\n\n";
        transcript += *text;
      }
    }
    Json quiz = script->contains("quiz") && (*script)["quiz"].is_array() ? (*script)["quiz"] : Json::array();
    // Everything above works on the request and locals, so the lock starts only where the shared
    // counter and lists are touched.
    std::lock_guard lock(mutex_);
    // One number names both the draft and the task. It only grows, so removing a draft never frees
    // its id.
    const std::string n = std::to_string(nextDraft_++);
    Json draft = {{"_id", "ai-draft-" + n},
                  {"titulo", *title},
                  {"transcript", transcript},
                  {"hasQuiz", !quiz.empty()},
                  {"createdAt", isoNowMinus(std::chrono::hours(0))},
                  {"url", hostOf(request) + "/media/ai-draft-" + n + ".mp4"}};
    if (!quiz.empty()) draft["quiz"] = quiz;
    draft["avatarId"] = *avatar;
    draft["voiceStyle"] = *voice;
    auto& list = drafts_[who.companyId];
    // For a company without drafts, operator[] has just created a null entry, which becomes an
    // empty array here.
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(draft));
    return Reply::json(202, Json{{"success", true}, {"taskId", "render-" + n}});
  }

  Reply list(const TestBackend&, const RecordedRequest& request, const Caller& who) {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    auto found = drafts_.find(who.companyId);
    if (found == drafts_.end()) return Reply::json(200, out);
    // Copies each draft, so the stored url stays relative and is completed with the host of the
    // current request.
    for (Json draft : found->second) {
      auto url = textOf(draft, "url");
      if (url && url->rfind("/", 0) == 0) draft["url"] = hostOf(request) + *url;
      out.push_back(std::move(draft));
    }
    return Reply::json(200, out);
  }

  // The draft's position in the caller's company list, or none.
  std::optional<std::size_t> findDraft(const Caller& who, const std::string& id) {
    // The caller must hold mutex_, and the position is good only until the list changes. Only the
    // caller's own company is searched, so another company's draft is answered as unknown.
    auto found = drafts_.find(who.companyId);
    if (found == drafts_.end()) return std::nullopt;
    for (std::size_t i = 0; i < found->second.size(); ++i) {
      if (found->second[i].value("_id", "") == id) return i;
    }
    return std::nullopt;
  }

  Reply approve(const TestBackend& backend, const RecordedRequest& request, const Caller& who) {
    auto body = bodyOf(request);
    if (!body) return failure(400, "Requisição inválida.");
    auto title = textOf(*body, "titulo");
    if (!title || blank(*title)) return failure(400, "Informe o título.");
    const std::string& id = request.params.at("id");
    CatalogueAddition video;
    {
      // The lock ends with this block, before the catalogue is called, so no catalogue code runs
      // while the drafts are held.
      std::lock_guard lock(mutex_);
      auto at = findDraft(who, id);
      if (!at) return failure(404, "Rascunho não encontrado.");
      Json& list = drafts_[who.companyId];
      // This copy is needed because the erase below destroys the element, while its url is still
      // to be read.
      const Json draft = list[*at];
      list.erase(list.begin() + std::ptrdiff_t(*at));
      std::string url = textOf(draft, "url").value_or("/media/" + id + ".mp4");
      if (url.rfind("/", 0) == 0) url = hostOf(request) + url;
      // The video id is the draft id with a further prefix: "ai-draft-1" becomes "ai-ai-draft-1".
      // Title and quiz come from the request, not from the stored draft.
      video = CatalogueAddition{.id = "ai-" + id,
                                .companyId = who.companyId,
                                .title = *title,
                                .mediaUrl = url,
                                .creatorId = who.id,
                                .quiz = body->contains("quizQuestions") ? (*body)["quizQuestions"] : Json::array()};
    }
    // The draft has already left the list whatever this returns; the outcome is only reported as
    // "published".
    const bool published = addToDemoCatalogue(backend, video);
    return Reply::json(200, Json{{"message", "Rascunho aprovado."}, {"videoId", video.id}, {"published", published}});
  }

  // The body must be an object, but none of its fields is read, so "{}" is enough.
  Reply reject(const TestBackend&, const RecordedRequest& request, const Caller& who) {
    auto body = bodyOf(request);
    if (!body) return failure(400, "Requisição inválida.");
    const std::string& id = request.params.at("id");
    std::lock_guard lock(mutex_);
    auto at = findDraft(who, id);
    if (!at) return failure(404, "Rascunho não encontrado.");
    Json& list = drafts_[who.companyId];
    list.erase(list.begin() + std::ptrdiff_t(*at));
    return Reply::json(200, Json{{"message", "Rascunho rejeitado."}});
  }

  std::mutex mutex_;
  // Each list runs from oldest to newest because render appends at its end. Guarded by mutex_, as
  // is the counter.
  std::map<std::string, Json> drafts_;  // by company id
  std::int64_t nextDraft_ = 1;
};

}  // namespace
}  // namespace content_factory_demo

// Each call makes its own store, so backends share no drafts. The local pointer ends here and the
// handlers' copies take over ownership.
void installContentFactorySampleData(TestBackend& backend) {
  using namespace content_factory_demo;
  auto demo = std::make_shared<FactoryDemo>();
  demo->install(backend, demo);
}

}  // namespace quorlen::test
