/*
 * Runs the path from a document to a published video: a file is encoded, a script is generated and
 * edited, a render is started, and the resulting draft is approved or rejected.
 * ContentFactoryService does the HTTP calls with the session's token, and two holders sit on it:
 * ContentFactoryProvider keeps the script and render status, AiModerationProvider the drafts. A
 * local test backend records each request and answers from demo routes, which a test can override
 * to force a reply. Most tests sign in first, since without a session nothing is sent.
 */
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/creation/ai_moderation_provider.h"
#include "app/creation/content_factory_provider.h"
#include "app/creation/content_factory_service.h"
#include "app/creation/factory_document.h"
#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/http/response.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_content_factory.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

constexpr const char* kScript = "/api/b2b/content-factory/script";
constexpr const char* kRender = "/api/b2b/content-factory/render";
constexpr const char* kDrafts = "/api/b2b/ai-moderation/drafts";
// Compared as whole texts with the holder's error message, so a change of wording there has to be
// made here too.
constexpr const char* kDocumentFailure = "Falha ao processar documento. Certifique-se de que o arquivo é válido.";
constexpr const char* kRenderFailure = "Falha ao iniciar renderização na API de avatar.";

// GLib serves as an independent encoder to compare with. It allocates the result, so the text is
// copied before the buffer is freed.
std::string base64Of(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

// The decoded bytes may contain NUL, so the string is built from the reported length and not up to
// a terminator.
std::string base64Decoded(const std::string& text) {
  gsize length = 0;
  guchar* decoded = g_base64_decode(text.c_str(), &length);
  std::string bytes(reinterpret_cast<const char*>(decoded), length);
  g_free(decoded);
  return bytes;
}

// A script as the backend writes it, with keys the client does not know.
Json sampleScript() {
  // The second scene lacks two of the first one's keys, so a client that fills in defaults when it
  // writes the script back would be noticed. The ordered type keeps the keys as listed.
  return Json{
      {"language", "pt-BR"},
      {"scenes", Json::array({Json{{"sceneNumber", 1},
                                   {"title", "Abertura"},
                                   {"avatarText", "Olá"},
                                   {"slideSuggestion", "Capa"},
                                   {"durationSeconds", 12}},
                              Json{{"sceneNumber", 2}, {"title", "Fim"}, {"avatarText", "Tchau"}}})},
      {"quiz", Json::array({Json{
                   {"text", "Q1"}, {"options", {"a", "b"}}, {"correctIndex", 1}, {"explanation", "porque sim"}}})},
      {"estimatedDurationSeconds", 40}};
}

TEST(FactoryDocumentTest, EncodesAcrossReadBlocksAndRefusesBySizeBeforeReading) {
  test::TempDir dir;
  // The limit lies a little above the 1 MiB block so that files crossing the block edge are still
  // accepted. 1 MiB divided by three leaves one byte over, so encoding each block on its own would
  // put padding in the middle of the text.
  const std::uint64_t limit = (1u << 20) + 7;
  struct Case {
    std::size_t size;
    FactoryDocument::Outcome outcome;
  };
  // Around the padding and the read block boundary, and the limit itself.
  const std::vector<Case> cases = {
      {0, FactoryDocument::Outcome::Empty},          {1, FactoryDocument::Outcome::Encoded},
      {2, FactoryDocument::Outcome::Encoded},        {3, FactoryDocument::Outcome::Encoded},
      {1u << 20, FactoryDocument::Outcome::Encoded}, {(1u << 20) + 1, FactoryDocument::Outcome::Encoded},
      {limit, FactoryDocument::Outcome::Encoded},    {limit + 1, FactoryDocument::Outcome::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    // The product alone repeats every 256 bytes; the shifted term changes the pattern every 512,
    // so a skipped or repeated stretch would show in the result.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 9));
    const auto path = dir.path() / ("doc-" + std::to_string(c.size));
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before encode() opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    FactoryDocument::Encoded encoded = FactoryDocument::encode(path, limit);
    EXPECT_EQ(encoded.outcome, c.outcome);
    if (c.outcome == FactoryDocument::Outcome::Encoded) {
      EXPECT_EQ(encoded.base64, base64Of(bytes));
    } else {
      // A refused file leaves no partial text behind.
      EXPECT_TRUE(encoded.base64.empty());
    }
  }
  EXPECT_EQ(FactoryDocument::encode(dir.path() / "missing.pdf").outcome, FactoryDocument::Outcome::Unreadable);

  // The body is JSON whatever the text; Base64 goes in as it is.
  EXPECT_EQ(FactoryDocument::scriptRequestBody("QUJD", "application/pdf"),
            R"({"file":"QUJD","mimeType":"application/pdf"})");
  const std::string odd = "a\"b\\c\n";
  // Checked by parsing instead of by text, because JSON allows more than one way to escape the
  // same character.
  Json parsed = Json::parse(FactoryDocument::scriptRequestBody(odd, "text/\"plain"));
  EXPECT_EQ(parsed["file"], odd);
  EXPECT_EQ(parsed["mimeType"], "text/\"plain");

  // Long text is moved in blocks while checked: a byte that needs escaping
  // anywhere puts the text back and escapes it, whole.
  const std::string plain = base64Of(std::string(700, 'x'));
  EXPECT_EQ(FactoryDocument::scriptRequestBody(plain, "application/pdf"),
            R"({"file":")" + plain + R"(","mimeType":"application/pdf"})");
  // The first and last positions, both sides of a 64-byte edge, and one far inside: a character
  // needing care must be found wherever it lies, and text already moved must not be lost or
  // doubled.
  for (std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{500}, plain.size() - 1}) {
    SCOPED_TRACE(at);
    for (char bad : {'"', '\\', '\n', '\xC3'}) {
      std::string text = plain;
      text[at] = bad;
      // The second byte completes "é"; a lone lead byte would be invalid UTF-8, and the parser
      // would reject the body.
      if (bad == '\xC3') text.insert(at + 1, "\xA9");  // valid UTF-8, kept as it is
      Json body = Json::parse(FactoryDocument::scriptRequestBody(text, "application/pdf"));
      EXPECT_EQ(body["file"], text);
      EXPECT_EQ(body["mimeType"], "application/pdf");
    }
  }
}

// The client and both holders against the test backend with the demo routes,
// signed in as the Acme manager. Routes set by a test win over the demo's.
class ContentFactoryTest : public ::testing::Test {
 protected:
  ContentFactoryTest() {
    test::installSampleData(backend);
    test::installCatalogueSampleData(backend);
    test::installContentFactorySampleData(backend);
    // The address is in place before the first service is built.
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<services::ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    // The two services need each other: AuthService takes the ApiService when it is built, so the
    // session can be handed back only afterwards.
    api->setSession(auth.get());
    service = std::make_unique<services::ContentFactoryService>(*auth, *api);
    factory = std::make_unique<ContentFactoryProvider>(*service);
    moderation = std::make_unique<AiModerationProvider>(*service);
  }
  // DotEnv is one instance for the whole process, so the address of this test's backend is cleared
  // for the next test.
  ~ContentFactoryTest() override { DotEnv::instance().reset({}); }

  void signIn(const char* email = "carla@acme.demo") {
    // login() gives no value on success. A failed ASSERT in a helper leaves only the helper, so
    // the test body goes on and the captured log in the message shows the cause.
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  std::vector<test::RecordedRequest> factoryRequests() const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      // rfind with position 0 matches only at the start of the path. Sign-in and other traffic is
      // left out, so tests can count exact requests.
      if (r.path.rfind("/api/b2b/content-factory", 0) == 0 || r.path.rfind("/api/b2b/ai-moderation", 0) == 0) {
        found.push_back(r);
      }
    }
    return found;
  }

  // Holds the demo script (signed in).
  void holdScript() {
    // The script comes from whichever route is set at the moment: a test that overrides the script
    // route first holds its own script and not the demo's.
    ASSERT_TRUE(test::await(factory->uploadAndGenerateScript(base64Of("manual"), "application/pdf")));
    ASSERT_TRUE(factory->script());
  }

  std::vector<std::string> draftIds() const {
    std::vector<std::string> ids;
    // value() gives "" for a missing id but throws for one that is not text, so this helper suits
    // lists with text ids; the numeric test goes through draftId() instead.
    for (const auto& d : moderation->drafts()) ids.push_back(d.value("_id", ""));
    return ids;
  }

  // Members are built in this order and destroyed in reverse. The clock has to come before the
  // secure store that takes it, and the holders, declared last, go before the service they refer
  // to.
  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::ContentFactoryService> service;
  std::unique_ptr<ContentFactoryProvider> factory;
  std::unique_ptr<AiModerationProvider> moderation;
};

TEST_F(ContentFactoryTest, EveryCallSendsTheTokenButNeverTheTenantKey) {
  signIn();
  // Without a tenant key in the session, its absence from the requests below would prove nothing.
  ASSERT_FALSE(auth->currentApiKey().empty());
  static const char kRaw[] = "%PDF-1.4\n\x00\xff\xfe binary";
  // The sample has a NUL inside, so its length is taken from the array, less the literal's own
  // terminator.
  const std::string document(kRaw, sizeof kRaw - 1);
  auto script = test::await(service->generateScript(base64Of(document), "application/pdf"));
  ASSERT_TRUE(script);
  EXPECT_TRUE(test::await(service->renderAvatarVideo(AppSettings{}.presenter1Id, *script, "Curso", "Formal")));
  EXPECT_TRUE(test::await(service->getDrafts()));
  EXPECT_TRUE(test::await(service->approveDraft("ai-draft-2", Json{{"titulo", "T"}, {"transcript", ""}})));
  EXPECT_TRUE(test::await(service->rejectDraft("ai-draft-1", std::nullopt)));

  auto requests = factoryRequests();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(requests.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"POST", kScript},
      {"POST", kRender},
      {"GET", kDrafts},
      {"POST", "/api/b2b/ai-moderation/ai-draft-2/approve"},
      {"POST", "/api/b2b/ai-moderation/ai-draft-1/reject"}};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(requests[i].method, expected[i].first);
    EXPECT_EQ(requests[i].path, expected[i].second);
    EXPECT_EQ(requests[i].header("Authorization"), "Bearer demo-token-b2b-mgr");
    EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[i].header("x-api-key"), std::nullopt);
  }
  // The document travels as padded standard Base64 of its exact bytes.
  Json sent = requests[0].json();
  // Exactly two keys, so nothing else travels along with the document.
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(base64Decoded(sent["file"].get<std::string>()), document);
  // The 19 bytes leave one over after groups of three, so the text needs two padding characters to
  // reach 28; without them it would be 26 long.
  EXPECT_EQ(sent["file"].get<std::string>().size() % 4, 0u);
  EXPECT_EQ(sent["mimeType"], "application/pdf");
  // A rejection without a reason is the empty object.
  EXPECT_EQ(requests[4].body, "{}");
}

TEST_F(ContentFactoryTest, SignedOutNothingIsSentAndTheHoldersSayWhy) {
  EXPECT_EQ(test::await(service->generateScript(base64Of("x"), "text/plain")), std::nullopt);
  EXPECT_EQ(test::await(service->renderAvatarVideo("a", sampleScript(), "t", "Formal")), std::nullopt);
  EXPECT_EQ(test::await(service->getDrafts()), std::nullopt);
  EXPECT_EQ(test::await(service->approveDraft("ai-draft-1", Json::object())), std::nullopt);
  EXPECT_EQ(test::await(service->rejectDraft("ai-draft-1", "motivo")), std::nullopt);

  EXPECT_FALSE(test::await(factory->uploadAndGenerateScript(base64Of("x"), "text/plain")));
  EXPECT_EQ(factory->errorMessage(), kDocumentFailure);
  test::await(moderation->loadDrafts());
  // A draft load reports through this flag, which tells a failure apart from an empty list.
  EXPECT_TRUE(moderation->loadFailed());
  EXPECT_FALSE(test::await(moderation->approveDraft("ai-draft-1", Json::object())));
  EXPECT_FALSE(test::await(moderation->rejectDraft("ai-draft-1", std::nullopt)));

  // Goes once to the backend and back first, so that a request sent by mistake has had time to be
  // recorded before the list is checked.
  backend.roundTrip();
  EXPECT_TRUE(factoryRequests().empty());
}

TEST_F(ContentFactoryTest, ScriptKeepsEveryKeyInOrderAlsoWhenSentBackForRendering) {
  signIn();
  // The reply has a second key beside the script, and only what is under "script" may be held.
  backend.on("POST", kScript, Reply::json(200, Json{{"script", sampleScript()}, {"model", "x"}}));
  ASSERT_TRUE(test::await(factory->uploadAndGenerateScript(base64Of("doc"), "text/plain")));
  // dump() writes keys in their stored order, so equal texts mean that no key was lost, added or
  // moved.
  EXPECT_EQ(factory->script()->dump(), sampleScript().dump());

  factory->updateSceneText(0, "Olá, equipe");
  ASSERT_TRUE(test::await(factory->startAvatarRendering(AppSettings{}.presenter2Id, "Técnico", "Meu curso")));
  EXPECT_EQ(factory->renderStatus(), "success");
  auto requests = factoryRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The expected body starts from the untouched sample and changes one text, so any other
  // difference the edit or the sending makes will show.
  Json expectedScript = sampleScript();
  expectedScript["scenes"][0]["avatarText"] = "Olá, equipe";
  Json expected = {{"script", expectedScript},
                   {"avatarId", AppSettings{}.presenter2Id},
                   {"voiceStyle", "Técnico"},
                   {"title", "Meu curso"}};
  EXPECT_EQ(requests[1].body, expected.dump());
}

TEST_F(ContentFactoryTest, ScriptRepliesGiveTheDocumentFailureUnlessAScriptObjectCame) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    bool logged;
  };
  // The server error carries a valid script in its body, so it fails only because the status is
  // checked. It is also the one case without the log line; the others succeed at HTTP level with
  // unusable content or break the connection.
  const std::vector<Case> cases = {
      {"200 without script", Reply::json(200, Json{{"ok", true}}), true},
      {"script not an object", Reply::json(200, Json{{"script", "texto"}}), true},
      {"a list", Reply::json(200, Json::array()), true},
      {"not JSON", Reply::text(200, "<html>"), true},
      {"server error", Reply::json(500, Json{{"script", sampleScript()}}), false},
      {"no connection", Reply::closeConnection(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the override, since it needs a working script route. With a script held,
    // the check below can tell that the failure dropped it.
    holdScript();
    backend.on("POST", kScript, c.reply);
    // Remembers where the log stood, so that lines from earlier cases do not count for this one.
    const std::size_t before = logs.lines().size();
    EXPECT_FALSE(test::await(factory->uploadAndGenerateScript(base64Of("doc"), "text/plain")));
    EXPECT_EQ(factory->errorMessage(), kDocumentFailure);
    EXPECT_FALSE(factory->script()) << "a failed generation still drops the script held before";
    EXPECT_FALSE(factory->isProcessing());
    bool wasLogged = false;
    const std::vector<std::string> lines = logs.lines();
    for (std::size_t k = before; k < lines.size(); ++k) {
      wasLogged = wasLogged || lines[k].find("Error generating script: ") != std::string::npos;
    }
    EXPECT_EQ(wasLogged, c.logged);
    // Clears the overriding route, then puts the demo routes back for the next round's
    // holdScript().
    backend.reset();
    test::installSampleData(backend);
    test::installContentFactorySampleData(backend);
  }
}

TEST_F(ContentFactoryTest, RenderRepliesAndTheirTexts) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    bool accepted;
    std::string error;  // empty: none
  };
  // Only the beginning of the message: what follows describes the reading error and is not pinned
  // down here.
  const std::string readFailure = "Erro ao enviar para renderização: ";
  // Acceptance takes both status 202 and a real boolean true under "success"; the text "true" is
  // refused. A missing task is fine, but a numeric one fails while the reply is read, which gives
  // the other message.
  const std::vector<Case> cases = {
      {"202 with a task", Reply::json(202, Json{{"success", true}, {"taskId", "t-9"}}), true, ""},
      {"202 without a task", Reply::json(202, Json{{"success", true}}), true, ""},
      {"200 is not accepted", Reply::json(200, Json{{"success", true}, {"taskId", "t"}}), false, kRenderFailure},
      {"success false", Reply::json(202, Json{{"success", false}}), false, kRenderFailure},
      {"success missing", Reply::json(202, Json{{"taskId", "t"}}), false, kRenderFailure},
      {"success as text", Reply::json(202, Json{{"success", "true"}}), false, kRenderFailure},
      {"a list", Reply::json(202, Json::array({true})), false, kRenderFailure},
      {"server error", Reply::json(500, Json::object()), false, kRenderFailure},
      {"numeric task", Reply::json(202, Json{{"success", true}, {"taskId", 5}}), false, readFailure},
  };
  holdScript();
  const std::string heldScript = factory->script()->dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", kRender, c.reply);
    EXPECT_EQ(test::await(factory->startAvatarRendering("avatar-helena", "Formal", "Curso")), c.accepted);
    EXPECT_EQ(factory->renderStatus(), c.accepted ? "success" : "error");
    if (c.error.empty()) {
      EXPECT_FALSE(factory->errorMessage());
    } else {
      // Stops here if there is no message, because the next line dereferences it.
      ASSERT_TRUE(factory->errorMessage());
      EXPECT_EQ(factory->errorMessage()->rfind(c.error, 0), 0u) << *factory->errorMessage();
    }
    EXPECT_EQ(factory->script()->dump(), heldScript) << "rendering leaves the script alone";
  }
}

TEST_F(ContentFactoryTest, RenderWithoutAScriptChangesNothingAndSendsNothing) {
  signIn();
  int notified = 0;
  auto listening = factory->addListener([&] { ++notified; });
  EXPECT_FALSE(test::await(factory->startAvatarRendering("avatar-helena", "Formal", "Curso")));
  // No listener call at all means that the status did not pass through a busy state on the way to
  // the refusal.
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(factory->renderStatus(), "idle");
  backend.roundTrip();
  EXPECT_TRUE(factoryRequests().empty());
}

TEST_F(ContentFactoryTest, EditsReplaceOnlyWhatTheyNameAndIgnoreIndexesOutOfRange) {
  signIn();
  // Set before holdScript() so that the held script is the sample, with two scenes and one
  // question; the indexes below depend on that.
  backend.on("POST", kScript, Reply::json(200, Json{{"script", sampleScript()}}));
  holdScript();
  int notified = 0;
  auto listening = factory->addListener([&] { ++notified; });

  factory->updateQuizQuestion(0, "Nova?", {"x", "y", "z"}, 2);
  const Json& question = (*factory->script())["quiz"][0];
  // A question is replaced as a whole, so its old explanation is gone, while a scene edit below
  // changes one text and keeps the scene's other keys.
  EXPECT_EQ(question.dump(), R"({"text":"Nova?","options":["x","y","z"],"correctIndex":2})");
  factory->updateSceneText(1, "Até logo");
  EXPECT_EQ((*factory->script())["scenes"][1].dump(), R"({"sceneNumber":2,"title":"Fim","avatarText":"Até logo"})");
  EXPECT_EQ(notified, 2);

  const std::string before = factory->script()->dump();
  factory->updateSceneText(2, "fora");
  factory->updateQuizQuestion(1, "fora", {}, 0);
  // The largest index there is: a bounds check that adds one to it would wrap to 0 and let it
  // through.
  factory->updateQuizQuestion(static_cast<std::size_t>(-1), "fora", {}, 0);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(factory->script()->dump(), before);

  factory->reset();
  EXPECT_FALSE(factory->script());
  EXPECT_EQ(factory->renderStatus(), "idle");
  factory->updateSceneText(0, "sem roteiro");
  // One more than before: reset() notifies, and the scene edit without a script does not.
  EXPECT_EQ(notified, 3);
}

TEST_F(ContentFactoryTest, AFailedDraftLoadKeepsTheListAndSaysSo) {
  signIn();
  test::await(moderation->loadDrafts());
  EXPECT_EQ(draftIds(), (std::vector<std::string>{"ai-draft-1", "ai-draft-2"}));
  EXPECT_FALSE(moderation->loadFailed());

  // The server error comes with a valid empty list. If the status were ignored, the load would
  // count as a success and empty the held drafts. A list wrapped in an object is refused even with
  // status 200.
  const std::vector<std::pair<const char*, Reply>> failures = {
      {"server error", Reply::json(500, Json::array())},
      {"an object", Reply::json(200, Json{{"drafts", Json::array()}})},
      {"no connection", Reply::closeConnection()},
  };
  for (const auto& [name, reply] : failures) {
    SCOPED_TRACE(name);
    backend.on("GET", kDrafts, reply);
    // The service gives no value for the failure, and the holder asked next turns the same reply
    // into its failed flag while keeping what it has.
    EXPECT_EQ(test::await(service->getDrafts()), std::nullopt);
    test::await(moderation->loadDrafts());
    EXPECT_TRUE(moderation->loadFailed());
    EXPECT_FALSE(moderation->isLoading());
    EXPECT_EQ(draftIds(), (std::vector<std::string>{"ai-draft-1", "ai-draft-2"}));
  }
  // An empty list is an answer, not a failure.
  backend.on("GET", kDrafts, Reply::json(200, Json::array()));
  test::await(moderation->loadDrafts());
  EXPECT_FALSE(moderation->loadFailed());
  EXPECT_TRUE(moderation->drafts().empty());
}

TEST_F(ContentFactoryTest, ApprovingAndRejectingRemoveTheDraftWithOneNotification) {
  signIn();
  test::await(moderation->loadDrafts());
  int notified = 0;
  // Checks from inside the notification that an approval or rejection does not show the list as
  // loading.
  auto listening = moderation->addListener([&] {
    ++notified;
    EXPECT_FALSE(moderation->isLoading());
  });

  // Refused: the list and the listeners are left alone.
  backend.on("POST", "/api/b2b/ai-moderation/:id/approve", Reply::json(500, Json{{"error", "x"}}));
  EXPECT_FALSE(test::await(moderation->approveDraft("ai-draft-1", Json{{"titulo", "T"}})));
  // Status 200 is not enough: a reply whose body is not JSON counts as refused and the draft
  // stays.
  backend.on("POST", "/api/b2b/ai-moderation/:id/reject", Reply::text(200, "ok"));
  EXPECT_FALSE(test::await(moderation->rejectDraft("ai-draft-1", "motivo")));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(draftIds().size(), 2u);

  // Clears the overriding routes and the recorded requests, so the two refused calls are not among
  // the two counted at the end.
  backend.reset();
  test::installSampleData(backend);
  test::installContentFactorySampleData(backend);
  EXPECT_TRUE(test::await(moderation->rejectDraft("ai-draft-1", "Áudio ruim")));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(draftIds(), (std::vector<std::string>{"ai-draft-2"}));
  EXPECT_TRUE(
      test::await(moderation->approveDraft("ai-draft-2", Json{{"titulo", "Atendimento"}, {"transcript", "t"}})));
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(moderation->drafts().empty());

  auto requests = factoryRequests();
  // One request for each decision; removing the draft from the list does not trigger a new load.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"rejectionReason":"Áudio ruim"})");
  EXPECT_EQ(requests[1].body, R"({"titulo":"Atendimento","transcript":"t"})");
}

TEST_F(ContentFactoryTest, DraftIdsTravelAsOneSegmentAndAnEmptyIdIsRefused) {
  signIn();
  backend.on("POST", "/api/b2b/ai-moderation/:id/approve", Reply::json(200, Json::object()));
  backend.on("POST", "/api/b2b/ai-moderation/:id/reject", Reply::json(200, Json::object()));
  // Unencoded, the slash would add a path segment, and in the next call the question mark would
  // begin a query; either way another route would be addressed.
  EXPECT_TRUE(test::await(service->rejectDraft("a/b", std::nullopt)));
  EXPECT_TRUE(test::await(service->approveDraft("../drafts?x", Json::object())));
  EXPECT_FALSE(test::await(moderation->approveDraft("", Json::object())));
  EXPECT_FALSE(test::await(moderation->rejectDraft("", std::nullopt)));
  // The count below must be 2: the calls with an empty id are refused before anything is sent.
  backend.roundTrip();
  auto requests = factoryRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/b2b/ai-moderation/a%2Fb/reject");
  EXPECT_EQ(requests[1].path, "/api/b2b/ai-moderation/..%2Fdrafts%3Fx/approve");
}

TEST_F(ContentFactoryTest, ANumericDraftIdIsSentAndRemovedAsItsDigits) {
  struct Case {
    Json id;
    const char* text;
  };
  // Whole numbers become their digits, with the sign. A fraction, null, a boolean and a list give
  // the empty id, which the holder refuses to send.
  const std::vector<Case> cases = {
      {"ai-draft-1", "ai-draft-1"}, {42, "42"}, {-7, "-7"}, {4.5, ""}, {nullptr, ""}, {true, ""}, {Json::array(), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.dump());
    EXPECT_EQ(AiModerationProvider::draftId(Json{{"_id", c.id}}), c.text);
  }
  EXPECT_EQ(AiModerationProvider::draftId(Json{{"titulo", "sem id"}}), "");
  EXPECT_EQ(AiModerationProvider::draftId(Json("42")), "");

  // A list whose ids came as numbers: the rejected one is sent and leaves.
  signIn();
  // The second id begins with the same digits, so a removal that compared prefixes or parsed
  // numbers would take both drafts.
  backend.on("GET", kDrafts, Reply::json(200, Json::array({Json{{"_id", 42}}, Json{{"_id", "42x"}}})));
  backend.on("POST", "/api/b2b/ai-moderation/:id/reject", Reply::json(200, Json::object()));
  test::await(moderation->loadDrafts());
  // Uses the checked at(), so a failed load throws here instead of reading past an empty list.
  const std::string id = AiModerationProvider::draftId(moderation->drafts().at(0));
  ASSERT_TRUE(test::await(moderation->rejectDraft(id, std::nullopt)));
  EXPECT_EQ(factoryRequests().back().path, "/api/b2b/ai-moderation/42/reject");
  ASSERT_EQ(moderation->drafts().size(), 1u);
  EXPECT_EQ(moderation->drafts()[0]["_id"], "42x");
}

// The demo routes answer managers and operators only.
TEST_F(ContentFactoryTest, TheDemoRoutesAnswerManagersAndOperatorsOnly) {
  struct Route {
    const char* method;
    const char* path;
  };
  const std::vector<Route> routes = {{"POST", kScript},
                                     {"POST", kRender},
                                     {"GET", kDrafts},
                                     {"POST", "/api/b2b/ai-moderation/ai-draft-1/approve"},
                                     {"POST", "/api/b2b/ai-moderation/ai-draft-1/reject"}};
  // Goes through a plain HTTP client and not the service, which would hide the status and send
  // nothing without a session.
  auto statusOf = [&](const Route& route, std::optional<std::string> token) {
    http::Request request(route.method, backend.baseUrl() + route.path);
    request.headers = api->getHeaders(std::move(token));
    if (std::string(route.method) == "POST") request.setJson(Json::object());
    http::Client client;
    return test::await(client.send(std::move(request))).status();
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.path);
    // No token gives 401; a known user with the wrong role gives 403.
    EXPECT_EQ(statusOf(route, std::nullopt), 401);
    EXPECT_EQ(statusOf(route, "demo-token-b2b-user"), 403) << "a learner";
  }
  // Nothing a refused caller sent changed the demo's drafts.
  EXPECT_EQ(statusOf({"GET", kDrafts}, "demo-token-b2b-adm"), 200) << "the tenant's operator";
  // The refused calls above included an approval and a rejection of the first draft, so finding
  // both drafts here shows that the role is checked before the draft is touched.
  signIn();
  test::await(moderation->loadDrafts());
  EXPECT_EQ(draftIds(), (std::vector<std::string>{"ai-draft-1", "ai-draft-2"}));
}

TEST_F(ContentFactoryTest, ASessionChangeForgetsEverythingAndDropsLateReplies) {
  signIn();
  holdScript();
  test::await(moderation->loadDrafts());
  ASSERT_FALSE(moderation->drafts().empty());

  // A generation and a draft load still on their way when the user changes.
  backend.on("POST", kScript, Reply::never());
  backend.on("GET", kDrafts, Reply::never());
  auto generating = factory->uploadAndGenerateScript(base64Of("doc"), "text/plain");
  auto loading = moderation->loadDrafts();
  // Waits until the backend holds both new requests; the earlier script and draft calls count as
  // well, hence four. Logging out sooner could end the session before they were sent, and no late
  // reply would be left to drop.
  ASSERT_TRUE(test::pumpUntil([&] {
    std::size_t held = 0;
    for (auto& r : factoryRequests()) held += r.path == kScript || r.path == kDrafts;
    return held >= 4;
  }));
  test::await(auth->logout());
  // Checked right after the logout and before any late reply: the session change itself empties
  // both holders and ends their busy state.
  EXPECT_FALSE(factory->script());
  EXPECT_FALSE(factory->isProcessing());
  EXPECT_TRUE(moderation->drafts().empty());
  EXPECT_FALSE(moderation->isLoading());

  signIn("diego@acme.demo");
  // Both waiting calls get this same reply. As a draft list it would be a failure, so loadFailed()
  // staying false below shows that the late reply was dropped and not judged.
  backend.answerHeld(Reply::json(200, Json{{"script", sampleScript()}}));
  EXPECT_FALSE(test::await(generating));
  test::await(loading);
  EXPECT_FALSE(factory->script()) << "a script of the former session never lands in the new one";
  EXPECT_TRUE(moderation->drafts().empty());
  EXPECT_FALSE(moderation->loadFailed());
}

TEST_F(ContentFactoryTest, ARenderBecomesADraftAndAnApprovalACatalogueVideo) {
  signIn();
  holdScript();
  ASSERT_TRUE(test::await(factory->startAvatarRendering(AppSettings{}.presenter1Id, "Formal", "Curso de EPI")));
  // An unknown presenter is refused by the backend.
  EXPECT_FALSE(test::await(factory->startAvatarRendering("avatar-unknown", "Formal", "Curso de EPI")));
  test::await(moderation->loadDrafts());
  // Two demo drafts and the one just rendered. A fourth would mean that the refused presenter had
  // produced a draft as well.
  ASSERT_EQ(moderation->drafts().size(), 3u);
  const Json& made = moderation->drafts().back();
  EXPECT_EQ(made["titulo"], "Curso de EPI");
  EXPECT_EQ(made["hasQuiz"], true);
  EXPECT_EQ(made["quiz"].size(), 3u);
  EXPECT_NE(made["url"].get<std::string>().find("/media/"), std::string::npos);

  // Copied out of the draft, because the approval removes the entry that the reference above
  // points to.
  const std::string id = made["_id"];
  ASSERT_TRUE(test::await(moderation->approveDraft(id, Json{{"titulo", "EPI aprovado"}, {"transcript", "t"}})));
  // Asks the backend again instead of reading the holder, so this shows that the draft is gone
  // there and not just from the local list.
  auto drafts = test::await(service->getDrafts());
  ASSERT_TRUE(drafts);
  EXPECT_EQ(drafts->size(), 2u);
  // The approved video is found under "ai-" plus the draft's id, and is read with a plain client
  // that carries the session's token.
  http::Request read("GET", backend.baseUrl() + "/videos/ai-" + id);
  read.headers = api->getHeaders(auth->getToken());
  http::Client client;
  http::Response video = test::await(client.send(std::move(read)));
  ASSERT_EQ(video.status(), 200) << video.body();
  // The title is the one sent with the approval, not the one given when the render was started.
  EXPECT_EQ(video.jsonObject().value("titulo", ""), "EPI aprovado");
}

}  // namespace
}  // namespace quorlen::app
