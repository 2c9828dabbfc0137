/*
 * Tests the AI tutor from JSON decoding up to the provider that holds the conversation, the
 * session list and the error line. The model tests decode records directly; the others use a
 * fixture that wires the API, sign-in and chat services to a test backend. Such a test signs in,
 * replaces routes where it needs special replies, drives the provider, then compares its state
 * with the requests the backend recorded. Replies can be held back, so that the conversation or
 * the learner changes while a request is open. The summary read that follows an answer is not
 * covered by awaiting sendMessage, so tests wait for it separately.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/dot_env.h"
#include "app/core/models/ai_chat_session_model.h"
#include "app/core/models/ai_message_model.h"
#include "app/core/models/iso_date_time.h"
#include "app/core/models/model_decode_error.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/service_exception.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_chat_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/listener_handle.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_ai_tutor.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

constexpr const char* kAsk = "/api/ai/ask";
constexpr const char* kSessions = "/api/ai/sessions";

// ---- Models -------------------------------------------------------------------

TEST(AiTutorModelsTest, MissingAndNullKeysTakeTheirDefaults) {
  // Taken before decoding, so that the default timestamp can be bracketed between this reading and
  // a later one instead of being compared with an exact time.
  const DateTime before = IsoDateTime::now();
  for (const Json& record :
       {Json::object(), Json{{"sender", nullptr}, {"text", nullptr}, {"timestamp", nullptr}, {"sources", nullptr}}}) {
    SCOPED_TRACE(record.dump());
    AiMessageModel message = AiMessageModel::fromJson(record);
    EXPECT_EQ(message.sender(), "user");
    EXPECT_TRUE(message.isUser());
    EXPECT_EQ(message.text(), "");
    EXPECT_GE(message.timestamp(), before);
    EXPECT_LE(message.timestamp(), IsoDateTime::now());
    EXPECT_TRUE(message.sources().empty());
  }
  AiSource source = AiSource::fromJson(Json::object());
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(source.toJson().dump(), R"({"videoId":"","videoTitle":"","timestampInVideo":0})");
}

TEST(AiTutorModelsTest, SummaryIdPrefersIdOverUnderscoreId) {
  // A null id counts as absent and falls through to _id; with neither key the id is an empty
  // string, not an error.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"id", "a"}, {"_id", "b"}}, "a"},
      {{{"_id", "b"}}, "b"},
      {{{"id", nullptr}, {"_id", "b"}}, "b"},
      {Json::object(), ""},
  };
  for (const auto& [record, id] : cases) {
    SCOPED_TRACE(record.dump());
    EXPECT_EQ(AiChatSessionModel::fromJson(record).id(), id);
  }
  AiChatSessionModel summary =
      AiChatSessionModel::fromJson(Json{{"_id", "s"}, {"createdAt", "2025-03-05T14:07:00Z"}, {"lastSnippet", "Oi"}});
  EXPECT_EQ(summary.createdAt(), IsoDateTime::parse("2025-03-05T14:07:00Z"));
  // The date is kept twice, parsed for comparison and as the text that was received.
  EXPECT_EQ(summary.createdAtText(), "2025-03-05T14:07:00Z");
  EXPECT_EQ(summary.lastSnippet(), "Oi");
}

TEST(AiTutorModelsTest, AFullMessageWritesBackTheSameKeys) {
  // In nlohmann's brace syntax, the three levels after "sources" are a list, an object in it, and
  // that object's key and value pairs. The ordered JSON type keeps the keys as written here, so
  // the dumps can be compared as text.
  const Json record = {{"sender", "ai"},
                       {"text", "Use o cinto."},
                       {"timestamp", "2025-03-05T14:07:00.000Z"},
                       {"sources", {{{"videoId", "v1"}, {"videoTitle", "Manual"}, {"timestampInVideo", 75}}}}};
  AiMessageModel message = AiMessageModel::fromJson(record);
  EXPECT_FALSE(message.isUser());
  ASSERT_EQ(message.sources().size(), 1u);
  EXPECT_EQ(message.sources()[0].timestampInVideo(), 75);
  EXPECT_EQ(message.toJson().dump(), record.dump());
}

TEST(AiTutorModelsTest, AValueOfTheWrongTypeRejectsTheMessage) {
  // Null and missing keys take defaults, but a value of another type is refused rather than
  // converted: 12.5 is not rounded to 12, and "75" is not read as a number. One bad source is
  // enough to reject the whole message.
  const std::vector<std::pair<const char*, Json>> broken = {
      {"fractional second", {{"sources", {{{"timestampInVideo", 12.5}}}}}},
      {"quoted second", {{"sources", {{{"timestampInVideo", "75"}}}}}},
      {"sources not a list", {{"sources", "v1"}}},
      {"a source not an object", {{"sources", {"v1"}}}},
      {"numeric text", {{"text", 7}}},
      {"unreadable date", {{"timestamp", "ontem"}}},
  };
  for (const auto& [name, record] : broken) {
    SCOPED_TRACE(name);
    EXPECT_THROW(AiMessageModel::fromJson(record), ModelDecodeError);
  }
  EXPECT_THROW(AiChatSessionModel::fromJson(Json{{"createdAt", 5}}), ModelDecodeError);
}

TEST(AiTutorModelsTest, TheSharedFailureDescribesItselfWithThePrefix) {
  services::ServiceException failure("quota");
  // what() carries the prefix and message() does not; the provider's error lines expected further
  // down contain the prefixed form.
  EXPECT_STREQ(failure.what(), "Exception: quota");
  EXPECT_EQ(failure.message(), "quota");
}

// ---- Client and state holder ------------------------------------------------------

// The tutor's client and holder against the test backend's demo, signed in as
// the Acme learner (whose tenant key comes with the sign-in). Routes set by a
// test win over the demo's.
class AiTutorTest : public ::testing::Test {
 protected:
  AiTutorTest() {
    test::installSampleData(backend);
    test::installAiTutorSampleData(backend);
    // DotEnv is one shared instance, so this address would outlast the fixture if the destructor
    // did not reset it.
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    api = std::make_unique<services::ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    // The two services refer to each other: auth is built on api, so api can be given its session
    // only once auth exists.
    api->setSession(auth.get());
    service = std::make_unique<services::AiChatService>(*auth, *api);
    provider = std::make_unique<AiChatProvider>(*service);
  }
  ~AiTutorTest() override { DotEnv::instance().reset({}); }

  // Login yields no value on success, and the captured logs are printed otherwise. A failure here
  // returns from the helper without stopping the test that called it.
  void signIn(const char* email = "bruno@acme.demo") {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
  }

  // Keeps the requests whose path begins with /api/ai, in recorded order, so the sign-in traffic
  // does not disturb counts and comparisons.
  std::vector<test::RecordedRequest> tutorRequests() const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path.rfind("/api/ai", 0) == 0) found.push_back(r);
    }
    return found;
  }
  // Returns the raw bodies, so tests see the exact JSON sent, including whether sessionId is
  // missing or merely empty.
  std::vector<std::string> askBodies() const {
    std::vector<std::string> bodies;
    for (auto& r : tutorRequests()) {
      if (r.path == kAsk) bodies.push_back(r.body);
    }
    return bodies;
  }
  std::size_t summaryReads() const {
    std::size_t count = 0;
    // Adds one for an exact path match; loading a single conversation uses a longer path and is
    // not counted.
    for (auto& r : tutorRequests()) count += r.path == kSessions;
    return count;
  }
  // The background summary refresh after an answer has arrived and ended.
  void waitForSummaryRead(std::size_t count) {
    // The count runs from the start of the test and includes explicit fetchSessions calls, so a
    // test that fetched once waits for 2 after its first answer. A recorded request does not mean
    // its reply has been handled, hence the round trip and the pumping that follow.
    ASSERT_TRUE(test::pumpUntil([&] { return summaryReads() >= count; }));
    backend.roundTrip();
    test::pumpPending();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const AiMessageModel& m : provider->messages()) out.push_back(m.sender() + ":" + m.text());
    return out;
  }
  static Reply answer(const std::optional<std::string>& sessionId, const std::string& text) {
    Json body = {{"message", {{"sender", "ai"}, {"text", text}}}};
    // Without a value the key is left out altogether, which is how a test plays an answer that
    // names no conversation.
    if (sessionId) body["sessionId"] = *sessionId;
    return Reply::json(200, body);
  }
  static Reply conversation(const std::string& text) {
    return Reply::json(200, Json{{"messages", {{{"sender", "ai"}, {"text", text}}}}});
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  // Members are destroyed in reverse order, so the provider goes before the chat service it uses,
  // and that service before auth and api.
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::AiChatService> service;
  std::unique_ptr<AiChatProvider> provider;
};

TEST_F(AiTutorTest, QuestionsCarryTheHeadersAndTheConversationIdTheLastAnswerGave) {
  signIn();
  // The three answers give S1, no id, and S2. The first question therefore has no sessionId, the
  // second sends S1, and the third sends an empty one, because an answer without an id leaves an
  // empty string rather than no value. The spaces around the third question are sent and shown
  // unchanged.
  backend.onSequence("POST", kAsk, {answer("S1", "Um"), answer(std::nullopt, "Dois"), answer("S2", "Três")});
  test::await(provider->sendMessage("Olá"));
  EXPECT_EQ(provider->currentSessionId(), "S1");
  test::await(provider->sendMessage("E agora?"));
  EXPECT_EQ(provider->currentSessionId(), "");
  test::await(provider->sendMessage("  Mais uma  "));
  EXPECT_EQ(askBodies(), (std::vector<std::string>{R"({"message":"Olá"})", R"({"message":"E agora?","sessionId":"S1"})",
                                                   R"({"message":"  Mais uma  ","sessionId":""})"}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"user:Olá", "ai:Um", "user:E agora?", "ai:Dois", "user:  Mais uma  ",
                                               "ai:Três"}));
  EXPECT_FALSE(provider->isTyping());
  EXPECT_FALSE(provider->isLoading());

  // Every answer is followed by a summary read, which fills the history.
  waitForSummaryRead(3);
  // Just the ask route was replaced, so the list still comes from the demo data with its two
  // conversations.
  EXPECT_EQ(provider->sessions().size(), 2u);
  for (const auto& r : tutorRequests()) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(r.header("Authorization"), "Bearer demo-token-b2b-user");
    EXPECT_EQ(r.header("x-api-key"), "DEMO_B2B_ACME_KEY");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
}

TEST_F(AiTutorTest, BlanksSendNothingAndNotifyNobody) {
  signIn();
  int notified = 0;
  ui::ListenerHandle listener(provider->addListener([&] { ++notified; }));
  // The last entry is a no-break space, so the blank check has to cover more than ASCII
  // whitespace.
  for (const char* blank : {"", "   ", "\n\t ", "\u00a0"}) test::await(provider->sendMessage(blank));
  // Gives a request sent by mistake time to reach the backend before the list is checked for being
  // empty.
  backend.roundTrip();
  EXPECT_TRUE(tutorRequests().empty());
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(provider->messages().empty());
}

TEST_F(AiTutorTest, TheDemoTutorKeepsTheConversationsItAnswers) {
  signIn();
  test::await(provider->fetchSessions());
  ASSERT_EQ(provider->sessions().size(), 2u);
  EXPECT_EQ(provider->sessions()[0].id(), "ai-session-bruno-2");
  EXPECT_EQ(provider->sessions()[1].createdAtText(), "2025-03-05T14:07:00Z");

  test::await(provider->loadSession("ai-session-bruno-2"));
  ASSERT_EQ(provider->messages().size(), 2u);
  EXPECT_EQ(provider->messages()[1].sources().size(), 2u);
  EXPECT_EQ(provider->messages()[1].sources()[0].timestampInVideo(), 75);

  // A question continues the stored conversation, whose snippet follows it.
  test::await(provider->sendMessage("E sobre vendas?"));
  EXPECT_EQ(provider->currentSessionId(), "ai-session-bruno-2");
  ASSERT_EQ(provider->messages().size(), 4u);
  EXPECT_EQ(provider->messages()[3].sources()[0].videoId(), "demo-acme-2");
  // The explicit fetch was the first read; this waits for the second, set off by the answer.
  waitForSummaryRead(2);
  EXPECT_EQ(provider->sessions()[0].lastSnippet(), "E sobre vendas?");
  EXPECT_EQ(provider->sessions().size(), 2u);

  // A new conversation is named by its first answer and listed first.
  provider->startNewSession();
  test::await(provider->sendMessage("Qual a política de reembolso?"));
  ASSERT_TRUE(provider->currentSessionId());
  waitForSummaryRead(3);
  // The two stored conversations plus the new one make three; the question asked earlier went into
  // an existing one and added none.
  ASSERT_EQ(provider->sessions().size(), 3u);
  EXPECT_EQ(provider->sessions()[0].id(), *provider->currentSessionId());
}

TEST_F(AiTutorTest, FailuresEndInTheErrorLineWithTheirTexts) {
  signIn();
  test::await(provider->fetchSessions());
  ASSERT_EQ(provider->sessions().size(), 2u);

  // The error line joins the provider's own prefix to the service's exception text, so the
  // sentence appears twice, while the body's "boom" is not shown. The list fetched before stays in
  // place.
  backend.on("GET", kSessions, Reply::json(500, Json{{"error", "boom"}}));
  test::await(provider->fetchSessions());
  EXPECT_EQ(provider->error(), "Falha ao carregar sessões de chat: Exception: Falha ao carregar sessões de chat.");
  EXPECT_EQ(provider->sessions().size(), 2u);
  EXPECT_FALSE(provider->isLoading());

  struct AskCase {
    const char* name;
    Reply reply;
    std::string error;
  };
  const std::string prefix = "Erro ao obter resposta da IA: ";
  const std::vector<AskCase> cases = {
      {"refusal with its text", Reply::json(400, Json{{"error", "quota"}}), prefix + "Exception: quota"},
      {"refusal without text", Reply::json(500, Json::object()),
       prefix + "Exception: Erro ao enviar pergunta para a IA."},
      {"refusal not JSON", Reply::text(502, "<html>"), prefix + "Exception: Erro ao enviar pergunta para a IA."},
      {"200 without message", Reply::json(200, Json{{"sessionId", "S9"}}),
       prefix + "Exception: Erro ao enviar pergunta para a IA."},
      {"200 with a null message", Reply::json(200, Json{{"sessionId", "S9"}, {"message", nullptr}}),
       prefix + "Exception: Erro ao enviar pergunta para a IA."},
  };
  // Starting afresh each time leaves the question as the sole message. The two 200 replies without
  // a usable message also carry S9, and that id must not be adopted.
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    provider->startNewSession();
    backend.on("POST", kAsk, c.reply);
    test::await(provider->sendMessage("Oi"));
    EXPECT_EQ(provider->error(), c.error);
    EXPECT_EQ(texts(), (std::vector<std::string>{"user:Oi"}));
    EXPECT_EQ(provider->currentSessionId(), std::nullopt);
    EXPECT_FALSE(provider->isTyping());
  }

  // A fractional second fails the whole answer with the decoding's own text.
  backend.on("POST", kAsk,
             Reply::json(200, Json{{"sessionId", "S9"}, {"message", {{"sources", {{{"timestampInVideo", 12.5}}}}}}}));
  provider->startNewSession();
  test::await(provider->sendMessage("Oi"));
  ASSERT_TRUE(provider->error());
  // rfind with position 0 tests whether the error starts with the prefix. A decoding error is not
  // a ServiceException, so "Exception: " must not appear after it.
  EXPECT_EQ(provider->error()->rfind(prefix, 0), 0u);
  EXPECT_EQ(provider->error()->find("Exception: "), std::string::npos) << *provider->error();
  EXPECT_EQ(provider->currentSessionId(), std::nullopt);

  // A stored conversation that cannot load leaves it empty with its id.
  backend.on("GET", "/api/ai/sessions/:id", Reply::json(404, Json::object()));
  // The slashes in the id are percent-encoded, so it stays one path segment and still matches the
  // :id route; the provider keeps the id as it was given.
  test::await(provider->loadSession("gone/../x"));
  EXPECT_EQ(provider->error(), "Falha ao carregar histórico: Exception: Falha ao obter histórico de mensagens.");
  EXPECT_EQ(provider->currentSessionId(), "gone/../x");
  EXPECT_TRUE(provider->messages().empty());
  EXPECT_EQ(tutorRequests().back().path, "/api/ai/sessions/gone%2F..%2Fx");

  // One without "messages" is simply empty.
  backend.on("GET", "/api/ai/sessions/:id", Reply::json(200, Json::object()));
  test::await(provider->loadSession("s"));
  // A load that succeeds also clears the error left by the failed one before it.
  EXPECT_EQ(provider->error(), std::nullopt);
  EXPECT_TRUE(provider->messages().empty());
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(AiTutorTest, AFailedSummaryRefreshAfterAnAnswerOnlyLogs) {
  signIn();
  // The answer itself succeeds here; the refresh that nobody asked for fails, so it must not
  // replace the error line the learner sees.
  backend.on("GET", kSessions, Reply::json(500, Json::object()));
  test::await(provider->sendMessage("Oi"));
  waitForSummaryRead(1);
  EXPECT_EQ(provider->error(), std::nullopt);
  EXPECT_TRUE(logs.joined().find("Error updating session summaries: Exception: Falha ao carregar sessões de chat.") !=
              std::string::npos)
      << logs.joined();
}

TEST_F(AiTutorTest, ALateAnswerNeverLandsInAnotherConversation) {
  signIn();
  // A new conversation while the question waits: the answer is dropped.
  backend.on("POST", kAsk, Reply::never());
  auto pending = provider->sendMessage("Oi");
  // Waits until the question has reached the backend, so that the new conversation starts while
  // the reply is really outstanding.
  ASSERT_TRUE(test::pumpUntil([&] { return !askBodies().empty(); }));
  EXPECT_TRUE(provider->isTyping());
  provider->startNewSession();
  EXPECT_FALSE(provider->isTyping());
  backend.answerHeld(answer("S1", "Tarde"));
  test::await(pending);
  EXPECT_TRUE(provider->messages().empty());
  EXPECT_EQ(provider->currentSessionId(), std::nullopt);
  EXPECT_FALSE(provider->isTyping());
  // The summaries still follow the answer.
  waitForSummaryRead(1);

  // A question asked in A, answered after B was chosen, stays out of B.
  backend.on("GET", "/api/ai/sessions/A", conversation("em A"));
  backend.on("GET", "/api/ai/sessions/B", conversation("em B"));
  test::await(provider->loadSession("A"));
  auto inA = provider->sendMessage("Pergunta em A");
  // The count is 2 because the dropped question from the first half was recorded too. The ask
  // route still holds its replies at this point.
  ASSERT_TRUE(test::pumpUntil([&] { return askBodies().size() == 2; }));
  test::await(provider->loadSession("B"));
  backend.answerHeld(answer("A", "Resposta para A"));
  test::await(inA);
  EXPECT_EQ(texts(), (std::vector<std::string>{"ai:em B"}));
  EXPECT_EQ(provider->currentSessionId(), "B");
  backend.on("POST", kAsk, answer("B", "Resposta em B"));
  test::await(provider->sendMessage("Pergunta em B"));
  // The late answer named A, so sending B here shows that it changed neither the messages nor the
  // id used for the next question.
  EXPECT_EQ(askBodies().back(), R"({"message":"Pergunta em B","sessionId":"B"})");
  EXPECT_EQ(texts(), (std::vector<std::string>{"ai:em B", "user:Pergunta em B", "ai:Resposta em B"}));
}

TEST_F(AiTutorTest, TheLastStoredConversationChosenIsTheOneShown) {
  signIn();
  backend.on("GET", "/api/ai/sessions/A", Reply::never());
  backend.on("GET", "/api/ai/sessions/B", conversation("em B"));
  auto first = provider->loadSession("A");
  ASSERT_TRUE(test::pumpUntil([&] { return !tutorRequests().empty(); }));
  // B is requested and finished while A is still held, so A's reply arrives last and would win if
  // arrival order decided.
  test::await(provider->loadSession("B"));
  backend.answerHeld(conversation("em A"));
  test::await(first);
  EXPECT_EQ(texts(), (std::vector<std::string>{"ai:em B"}));
  EXPECT_EQ(provider->currentSessionId(), "B");
  EXPECT_FALSE(provider->isLoading());

  // A new conversation during a load: the load ends, its reply is dropped.
  backend.on("GET", "/api/ai/sessions/A", Reply::never());
  auto again = provider->loadSession("A");
  // The third request is the second load of A, after the first load of A and the load of B.
  ASSERT_TRUE(test::pumpUntil([&] { return tutorRequests().size() == 3; }));
  provider->startNewSession();
  backend.answerHeld(conversation("em A"));
  test::await(again);
  EXPECT_TRUE(provider->messages().empty());
  EXPECT_EQ(provider->currentSessionId(), std::nullopt);
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(AiTutorTest, AnotherLearnerStartsEmptyAndTheFormerOnesRepliesAreDropped) {
  signIn();
  test::await(provider->fetchSessions());
  test::await(provider->sendMessage("Quais são as normas de segurança?"));
  waitForSummaryRead(2);
  // Two stored conversations and the one opened by the question just answered.
  ASSERT_EQ(provider->sessions().size(), 3u);

  backend.on("POST", kAsk, Reply::never());
  backend.on("GET", kSessions, Reply::never());
  auto late = provider->sendMessage("Mais uma");
  auto lateSummaries = provider->fetchSessions();
  // Both requests must be open at the backend before the logout: the second question, and the
  // third summary read after the first fetch and the refresh.
  ASSERT_TRUE(test::pumpUntil([&] { return askBodies().size() == 2 && summaryReads() == 3; }));
  test::await(auth->logout());
  // Checked before any held reply is released, so it is the logout itself that empties the state
  // and ends the typing and loading flags.
  EXPECT_TRUE(provider->messages().empty());
  EXPECT_TRUE(provider->sessions().empty());
  EXPECT_EQ(provider->currentSessionId(), std::nullopt);
  EXPECT_FALSE(provider->isTyping());
  EXPECT_FALSE(provider->isLoading());

  signIn("carla@acme.demo");
  backend.answerHeld(
      Reply::json(200, Json{{"sessionId", "S-bruno"}, {"message", {{"sender", "ai"}, {"text", "para o Bruno"}}}}));
  test::await(late);
  test::await(lateSummaries);
  // Lets any follow-up request and its reply finish, so that a late write into the second
  // learner's state would show in the checks below.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_TRUE(provider->messages().empty());
  EXPECT_TRUE(provider->sessions().empty());
  EXPECT_EQ(provider->currentSessionId(), std::nullopt);
  EXPECT_EQ(provider->error(), std::nullopt);
}

}  // namespace
}  // namespace quorlen::app
