/*
 * Checks the VideoService calls against the test backend: what they send, and what they return or
 * raise when signed out, refused, answered unreadably or cut off. videoCalls() describes each call
 * as a row of expectations, and three tests loop over it for the shared rules; the remaining tests
 * cover bodies, raised errors and special answers call by call. The failure tests need signIn()
 * first, since many signed-out calls return their neutral value without a request. refusingVideos
 * uses that same session but cannot reach a backend.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"
#include "app/core/models/video_model.h"
#include "platform/http/client.h"
#include "platform/http/decode_error.h"
#include "platform/http/error.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/unit/catalogue/catalogue_fixture.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using test::Reply;
using Texts = std::vector<std::string>;

// An id that must stay one path segment.
constexpr const char* kId = "v 1/é";
// The space, the slash and the two UTF-8 bytes of é are percent-encoded. With a raw slash the id
// would become two segments, and the path would no longer fit a pattern such as /videos/:id.
constexpr const char* kEncodedId = "v%201%2F%C3%A9";

json asValue(json value) { return value; }
// Keeps false as JSON false, apart from the null that an empty optional becomes.
json asValue(bool value) { return value; }
json asValue(std::optional<json> value) { return value ? *value : json(); }
// For the update calls nullopt is success and a text is the reason of a refusal, so null is not a
// sign of failure for every call.
json asValue(std::optional<std::string> value) { return value ? json(*value) : json(); }

// Gives calls that return json, bool, optional JSON or optional text one common type, which the
// single call field of VideoCall needs.
template <typename T>
async::Task<json> asJson(async::Task<T> task) {
  co_return asValue(co_await task);
}

// For example, encoded("/api/b2b/quiz/", "/admin") gives "/api/b2b/quiz/v%201%2F%C3%A9/admin".
std::string encoded(const std::string& prefix, const std::string& suffix = "") { return prefix + kEncodedId + suffix; }

// One call with what it must send and return. The defaults describe a call that gives null when
// refused or failed and reads an object from a 200, so a row may stop once the remaining fields
// suit it.
struct VideoCall {
  std::string name;
  std::string method;
  std::string route;  // backend pattern
  std::string path;   // as sent
  std::function<async::Task<json>(VideoService&)> call;
  // Whether x-api-key must be sent. When false the header must be absent, even though the session
  // has a key.
  bool tenantKey;
  // Neutral value without a request when signed out; absent: always asks.
  std::optional<json> signedOut;
  // False for the calls that raise instead of returning a value; the shared failure test skips
  // them, so the fields below do not matter there.
  bool catchesFailures = true;
  // Result after a 500 that counts as a refusal, not as a failure.
  json otherStatus = json();
  // Result when the connection is refused or the body cannot be used. For the update calls it
  // differs from otherStatus: a refusal gives a text about the operation, a failure gives the
  // connection text.
  json failed = json();
  std::string failureLog = "";
  // Status with which a body is read (200, or 400 for the answers with an
  // error text); 0 when the body is never read.
  int readStatus = 200;
  // Valid JSON that the call must reject: a list where an object is expected, an object for the
  // list reads, or a text where the title check expects a flag.
  json wrongBody = json::array();
};

std::vector<VideoCall> videoCalls() {
  const json list = json::array();
  const json none;
  const json signedOutText = "Não autenticado.";
  const json connectionError = "Erro de conexão.";
  // Fields are filled by position and several neighbours have the same type, so a shifted value
  // could still compile. For signedOut, none is an optional that holds null, meaning no request
  // and a null result, while std::nullopt means that the call goes out anyway.
  return {
      {"getUserHistory", "GET", "/history/:id", "/history/u%201",
       [](VideoService& v) { return asJson(v.getUserHistory("u 1")); }, false, list, true, list, list,
       "Error fetching user history: ", 200, json::object()},
      {"getCompanyVideos", "GET", "/videos", "/videos", [](VideoService& v) { return asJson(v.getCompanyVideos()); },
       true, list, true, list, list, "Error fetching company videos: ", 200, json::object()},
      {"getAssignedVideos", "GET", "/videos", "/videos", [](VideoService& v) { return asJson(v.getAssignedVideos()); },
       true, list, true, list, list, "Error fetching assigned videos: ", 200, json::object()},
      // The same reads for callers that must tell a failure from an empty list.
      {"readUserHistory", "GET", "/history/:id", "/history/u%201",
       [](VideoService& v) { return asJson(v.readUserHistory("u 1")); }, false, list, true, none, none,
       "Error fetching user history: ", 200, json::object()},
      {"readCompanyVideos", "GET", "/videos", "/videos", [](VideoService& v) { return asJson(v.readCompanyVideos()); },
       true, list, true, none, none, "Error fetching company videos: ", 200, json::object()},
      {"readAssignedVideos", "GET", "/videos", "/videos",
       [](VideoService& v) { return asJson(v.readAssignedVideos()); }, true, list, true, none, none,
       "Error fetching assigned videos: ", 200, json::object()},
      {"getVideoById", "GET", "/videos/:id", encoded("/videos/"),
       [](VideoService& v) { return asJson(v.getVideoById(kId)); }, true, std::nullopt, true, none, none,
       std::string("Error fetching video by id ") + kId + ": "},
      {"registerHistory", "POST", "/history", "/history",
       [](VideoService& v) {
         return asJson(v.registerHistory("company-acme", "linux", Texts{"a", "b"}, true, kId, 1.0, 42.0));
       },
       false, none, true, none, none, "Error registering history: "},
      {"uploadVideo", "POST", "/videos", "/videos",
       [](VideoService& v) {
         return asJson(v.uploadVideo(kId, std::nullopt, Texts{"t"}, std::nullopt, "Título", "https://m/v.mp4"));
       },
       true, std::nullopt, false},
      {"checkTitleAvailability",
       "GET",
       "/videos/check-title",
       "/videos/check-title",
       [](VideoService& v) { return asJson(v.checkTitleAvailability("Título")); },
       true,
       std::nullopt,
       true,
       false,
       true,
       "Error checking title availability: ",
       200,
       {{"available", "yes"}}},
      {"commitBatchUpload", "POST", "/api/b2b/videos/batch-commit", "/api/b2b/videos/batch-commit",
       [](VideoService& v) {
         return asJson(v.commitBatchUpload("b1", std::nullopt, Texts{}, true, std::vector<ordered_json>{}));
       },
       true, none, false},
      {"getQuizAdmin", "GET", "/api/b2b/quiz/:id/admin", encoded("/api/b2b/quiz/", "/admin"),
       [](VideoService& v) { return asJson(v.getQuizAdmin(kId)); }, false, none, true, none, none,
       "Error fetching quiz: "},
      {"updateQuiz", "PUT", "/api/b2b/quiz/:id", encoded("/api/b2b/quiz/"),
       [](VideoService& v) {
         return asJson(v.updateQuiz(kId, std::vector<ordered_json>{ordered_json{{"question", "Q?"}}}));
       },
       false, signedOutText, true, "Falha ao atualizar quiz.", connectionError, "Error updating quiz: ", 400},
      {"deleteQuiz", "DELETE", "/api/b2b/quiz/:id", encoded("/api/b2b/quiz/"),
       [](VideoService& v) { return asJson(v.deleteQuiz(kId)); }, false, signedOutText, true, "Falha ao remover quiz.",
       connectionError, "Error deleting quiz: ", 400},
      {"generateQuiz", "POST", "/api/b2b/quiz/:id/generate", encoded("/api/b2b/quiz/", "/generate"),
       [](VideoService& v) { return asJson(v.generateQuiz(kId)); }, false, none, true, none, none,
       "Error generating quiz: "},
      {"translateVideo", "POST", "/api/b2b/video/:id/translate", encoded("/api/b2b/video/", "/translate"),
       [](VideoService& v) { return asJson(v.translateVideo(kId, "en")); }, false, none, true, none, none,
       "Error translating video: "},
      {"updateVideoDetails", "PATCH", "/api/b2b/video/:id/details", encoded("/api/b2b/video/", "/details"),
       [](VideoService& v) { return asJson(v.updateVideoDetails(kId, "Novo", Texts{"x"})); }, false, signedOutText,
       true, "Falha ao atualizar detalhes do vídeo.", connectionError, "Error updating video details: ", 400},
      {"updateVideoAccess", "PATCH", "/api/b2b/video-access/:id", encoded("/api/b2b/video-access/"),
       [](VideoService& v) { return asJson(v.updateVideoAccess(kId, Texts{"u1"}, std::nullopt, true)); }, false,
       signedOutText, true, "Falha ao atualizar acesso.", connectionError, "Error updating video access: ", 400},
      {"deleteVideo", "DELETE", "/videos/:id", encoded("/videos/"),
       [](VideoService& v) { return asJson(v.deleteVideo(kId)); }, false, false, true, false, false,
       "Error deleting video: ", 0},
      {"deleteBatchVideos", "POST", "/api/b2b/videos/batch-delete", "/api/b2b/videos/batch-delete",
       [](VideoService& v) { return asJson(v.deleteBatchVideos(Texts{kId})); }, false, false, true, false, false,
       "Error deleting batch videos: ", 0},
  };
}

class VideoServiceTest : public CatalogueFixture {
 protected:
  json call(const VideoCall& c, VideoService& on) { return run(c.call(on)); }
  json call(const VideoCall& c) { return call(c, *videos); }

  // Answers `reply` on the call's route only.
  void answer(const VideoCall& c, Reply reply) {
    // The reset also drops the requests of earlier calls, which onlyRequestTo() would count. The
    // reply is registered under the pattern with :id, while the tests look up the request by the
    // path as sent.
    backend.reset();
    backend.on(c.method, c.route, std::move(reply));
  }
};

TEST_F(VideoServiceTest, EachCallSendsTheTokenAndTheTenantKeyOnlyWhereItShould) {
  signIn();
  for (const auto& c : videoCalls()) {
    SCOPED_TRACE(c.name);
    // An empty object is the wrong type for the list reads, but results are ignored here; only the
    // request counts.
    answer(c, Reply::json(200, json::object()));
    call(c);
    // Looked up by the encoded path, so an id sent raw or encoded twice would not be found and the
    // test would fail.
    const auto sent = onlyRequestTo(c.path);
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(sent.header("x-api-key"), c.tenantKey ? std::optional<std::string>(kTenantKey) : std::nullopt);
    EXPECT_EQ(sent.header("x-company-id"), std::nullopt);
    if (c.name == "getAssignedVideos" || c.name == "readAssignedVideos") {
      // Assigned and company videos come from the same path, so the filter is what sets these
      // calls apart.
      EXPECT_EQ(sent.query, "filter=assigned");
    }
  }
}

TEST_F(VideoServiceTest, SignedOutMostCallsGiveTheirNeutralValueWithoutARequest) {
  ASSERT_FALSE(auth->isAuthenticated());
  for (const auto& c : videoCalls()) {
    SCOPED_TRACE(c.name);
    answer(c, Reply::json(200, json::object()));
    const json result = call(c);
    if (c.signedOut) {
      EXPECT_EQ(result, *c.signedOut);
      // Counts requests on all paths, so a call that asked a different address would be noticed
      // too.
      EXPECT_EQ(backend.requestCount(), 0u);
    } else {
      // Reading a video by id, uploading and checking a title go out even without a session, and
      // then carry no Authorization header.
      EXPECT_EQ(onlyRequestTo(c.path).header("Authorization"), std::nullopt);
    }
  }
}

TEST_F(VideoServiceTest, FailuresGiveTheNeutralValueAndAreLoggedRefusalsAreNot) {
  signIn();
  useRefusingBackend();
  for (const auto& c : videoCalls()) {
    if (!c.catchesFailures) continue;
    struct Failure {
      std::string name;
      std::optional<Reply> reply;  // none: the connection is refused
      json expected;
      bool logged;
    };
    // A 500 is still an answer from the backend, so it gives otherStatus and no log line.
    std::vector<Failure> failures = {{"status 500", Reply::json(500, json::object()), c.otherStatus, false}};
    // A server error is no verdict on a title: the check counts as not made.
    if (c.name == "checkTitleAvailability") {
      failures = {{"status 500", Reply::json(500, json::object()), c.failed, true}};
    }
    // The deletions have readStatus 0: they go by the status alone, so an unreadable body cannot
    // make them fail.
    if (c.readStatus) {
      // Sent with the status at which the body is read. The updates look into it on a 400 to find
      // the reason; with a 200 the same broken body would count as saved.
      failures.push_back({"malformed JSON", Reply::text(c.readStatus, "{\"a\":", "application/json"), c.failed, true});
      failures.push_back({"wrong JSON type", Reply::json(c.readStatus, c.wrongBody), c.failed, true});
      failures.push_back({"plain-text reply", Reply::text(c.readStatus, "Bad gateway"), c.failed, true});
    }
    // The history post raises a failure without reply; see its own test.
    if (c.name != "registerHistory") failures.push_back({"refused connection", std::nullopt, c.failed, true});

    for (const auto& f : failures) {
      SCOPED_TRACE(c.name + ": " + f.name);
      test::LogCapture lines;
      json result;
      if (f.reply) {
        answer(c, *f.reply);
        result = call(c);
      } else {
        // This service does not reach the backend, so the route left from the case before has no
        // effect.
        result = call(c, *refusingVideos);
      }
      EXPECT_EQ(result, f.expected);
      EXPECT_EQ(lines.contains(c.failureLog), f.logged) << lines.joined();
    }
  }
}

TEST_F(VideoServiceTest, HistoryPostWritesItsBodyInOrderAndRaisesOnlyWhenNothingAnswered) {
  signIn();
  useRefusingBackend();
  const json saved = {{"reward", {{"xp", 10}}}, {"newCertificate", nullptr}};
  backend.on("POST", "/history", Reply::json(201, saved));
  auto post = [](VideoService& v, std::optional<std::string> company) {
    // The last two numbers are the completion rate and then the watched duration, while the body
    // lists the duration first. They have different values, so a swap would show.
    return v.registerHistory(std::move(company), "linux", Texts{"a", "b"}, true, "v1", 1.0, 42.0);
  };

  EXPECT_EQ(run(post(*videos, "company-acme")), saved);
  EXPECT_EQ(run(post(*videos, std::nullopt)), saved);
  auto sent = requestsTo("/history");
  ASSERT_EQ(sent.size(), 2u);
  // The text fixes the key order and the number format: 42.0 keeps its decimal point.
  EXPECT_EQ(sent[0].body, R"({"videoId":"v1","company_id":"company-acme","watchDuration":42.0,"completionRate":1.0,)"
                          R"("quizPassed":true,"deviceType":"linux","metadataTags":["a","b"]})");
  EXPECT_EQ(sent[1].json()["company_id"], nullptr);

  backend.on("POST", "/history", Reply::json(500, {{"error", "x"}}));
  // An error status gives an empty result and no exception. The post below, which nothing answers,
  // is the one that raises.
  EXPECT_EQ(run(post(*videos, "c")), std::nullopt);

  test::LogCapture lines;
  try {
    run(post(*refusingVideos, "c"));
    ADD_FAILURE() << "a post that got no reply must raise";
  } catch (const http::Error& e) {
    EXPECT_EQ(e.kind(), http::Error::Kind::Network);
  }
  // Raising does not replace the log line; the caller gets the error and the log has it as well.
  EXPECT_TRUE(lines.contains("Error registering history: "));

  // Without a time limit of its own, a silent backend keeps it waiting.
  backend.on("POST", "/history", Reply::never());
  auto waiting = post(*videos, "c");
  // Ten minutes of fake time pass at once, so any limit up to that length would have ended the
  // post by the check below.
  clock.advance(600s);
  backend.roundTrip();
  EXPECT_FALSE(waiting.done());
}

TEST_F(VideoServiceTest, UploadSucceedsOrRaisesTheRefusalAndOnlyAnOddRefusalGivesFalse) {
  signIn();
  useRefusingBackend();
  auto upload = [](VideoService& v) {
    // Five of the six arguments are texts, so a swapped pair would compile. Each has its own
    // value, and the body comparison shows where it ends up: the second is shoppableLink, the
    // fourth thumbnailUrl.
    return v.uploadVideo("pid", "https://loja/p", Texts{"a"}, "https://m/t.jpg", "Título", "https://m/v.mp4");
  };
  backend.on("POST", "/videos", Reply::json(201, {{"ok", true}}));
  EXPECT_TRUE(run(upload(*videos)));
  // Has to come before the next upload, because onlyRequestTo() accepts exactly one request to
  // this path.
  EXPECT_EQ(onlyRequestTo("/videos").body,
            R"({"public_id":"pid","titulo":"Título","url":"https://m/v.mp4","tags":["a"],)"
            R"("shoppableLink":"https://loja/p","thumbnailUrl":"https://m/t.jpg"})");

  struct Case {
    std::string name;
    Reply reply;
    std::string message;
  };
  // The backend's error text becomes the exception's message. Without one, the fixed text is
  // raised.
  const std::vector<Case> refusals = {
      {"refusal with a reason", Reply::json(403, {{"error", "x"}}), "x"},
      {"refusal without a reason", Reply::json(500, json::object()), "Falha ao salvar no servidor."},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/videos", c.reply);
    try {
      run(upload(*videos));
      ADD_FAILURE() << "expected a refusal";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }

  // No reason can be read from plain text, so the decoding error itself reaches the caller, as the
  // connection error does in the check after it.
  backend.on("POST", "/videos", Reply::text(502, "Bad gateway"));
  EXPECT_THROW(run(upload(*videos)), http::DecodeError);
  EXPECT_THROW(run(upload(*refusingVideos)), http::Error);

  test::LogCapture lines;
  // Valid JSON, but a list and not an object that could hold a reason. This case gives false and a
  // log line where the others raise.
  backend.on("POST", "/videos", Reply::json(500, json::array()));
  EXPECT_FALSE(run(upload(*videos)));
  EXPECT_TRUE(lines.contains("Error uploading video to backend: "));
}

TEST_F(VideoServiceTest, BatchCommitRaisesEveryFailureAfterLoggingIt) {
  signIn();
  useRefusingBackend();
  std::vector<ordered_json> records = {ordered_json{{"public_id", "p1"}, {"titulo", "Um"}}};
  auto commit = [&records](VideoService& v) { return v.commitBatchUpload("b1", "Vendas", Texts{"x"}, false, records); };

  // Any 2xx is a commit, whatever its body: read as failed, the next start
  // would register the same videos again.
  for (const Reply& saved : {Reply::json(200, json::array()), Reply::text(201, "ok"), Reply::empty(204)}) {
    backend.on("POST", "/api/b2b/videos/batch-commit", saved);
    // A list, plain text and an empty body all give an empty object, so the caller gets an object
    // in each case.
    EXPECT_EQ(run(commit(*videos)), json::object());
  }
  // Drops the three commits above, so that onlyRequestTo() finds just the next one.
  backend.reset();
  backend.on("POST", "/api/b2b/videos/batch-commit", Reply::json(201, {{"created", 1}}));
  EXPECT_EQ(run(commit(*videos)), json({{"created", 1}}));
  EXPECT_EQ(onlyRequestTo("/api/b2b/videos/batch-commit").body,
            R"({"batchId":"b1","defaultDepartment":"Vendas","defaultTags":["x"],"isVisible":false,)"
            R"("videos":[{"public_id":"p1","titulo":"Um"}]})");

  struct Case {
    std::string name;
    std::optional<Reply> reply;
    // When empty, any exception text will do, as for the refused connection.
    std::string message;
  };
  const std::vector<Case> failures = {
      {"refusal with a reason", Reply::json(400, {{"error", "Lote inválido"}}), "Lote inválido"},
      {"refusal without a reason", Reply::json(500, json::object()), "Falha ao salvar lote de vídeos."},
      {"refused connection", std::nullopt, ""},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    test::LogCapture lines;
    if (c.reply) backend.on("POST", "/api/b2b/videos/batch-commit", *c.reply);
    try {
      run(commit(c.reply ? *videos : *refusingVideos));
      ADD_FAILURE() << "expected a failure";
    } catch (const std::exception& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
    // Refusals are logged here too, unlike in most calls that return a neutral value.
    EXPECT_TRUE(lines.contains("Error committing batch upload: "));
  }
}

TEST_F(VideoServiceTest, TitleCheckEncodesTheTitleAndOnlyAClearNoBlocksPublishing) {
  signIn();
  useRefusingBackend();
  struct Case {
    std::string name;
    Reply reply;
    std::optional<bool> available;  // none: the check could not be made
  };
  // A missing or null flag counts as taken, but a flag of the wrong type is a failed read and
  // counts as available. A 4xx raises even where the body says available, and a 500 gives true
  // even where the body says false.
  const std::vector<Case> cases = {
      {"available", Reply::json(200, {{"available", true}}), true},
      {"taken", Reply::json(200, {{"available", false}}), false},
      {"no answer in the reply", Reply::json(200, json::object()), false},
      {"null answer", Reply::json(200, {{"available", nullptr}}), false},
      {"answer that is not a flag", Reply::json(200, {{"available", "no"}}), true},
      // A refusal is no verdict on the title.
      {"not found", Reply::json(404, {{"available", true}}), std::nullopt},
      {"signed out", Reply::json(401, {{"error", "x"}}), std::nullopt},
      {"forbidden", Reply::json(403, {{"error", "x"}}), std::nullopt},
      {"server failure", Reply::json(500, {{"available", false}}), true},
      {"gateway failure", Reply::text(502, "Bad Gateway"), true},
  };
  const std::string title = "Aula #1 & segurança/50%";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    backend.on("GET", "/videos/check-title", c.reply);
    // Stays empty when the check raises, so the one comparison below covers returned answers and
    // refusals alike.
    std::optional<bool> available;
    try {
      available = run(videos->checkTitleAvailability(title));
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Não foi possível verificar o título. Tente novamente.");
    }
    EXPECT_EQ(available, c.available);
    // Reading the title back unchanged shows that its #, & and % were encoded and did not cut or
    // split the query.
    EXPECT_EQ(onlyRequestTo("/videos/check-title").queryValue("title"), title);
  }
  // An unreachable backend counts as available, in line with the 5xx rows.
  EXPECT_TRUE(run(refusingVideos->checkTitleAvailability(title)));
}

TEST_F(VideoServiceTest, UpdatesAnswerWithTheBackendsReasonOrAFixedText) {
  signIn();
  struct Case {
    std::string name;
    Reply reply;
    std::optional<std::string> expected;
  };
  // On success the body is not needed, so plain text does no harm. A refusal passes on the error
  // text as it is, and a missing one gives the text for this operation. If the body is not JSON,
  // or its error is not text, the result is the connection text.
  const std::vector<Case> cases = {
      {"saved", Reply::json(200, {{"ok", true}}), std::nullopt},
      {"saved with a body that is not JSON", Reply::text(200, "OK"), std::nullopt},
      {"duplicate title", Reply::json(409, {{"error", "DUPLICATE_TITLE"}}), "DUPLICATE_TITLE"},
      {"refused without a reason", Reply::json(400, json::object()), "Falha ao atualizar detalhes do vídeo."},
      {"plain-text gateway error", Reply::text(502, "Bad gateway"), "Erro de conexão."},
      {"a reason that is not text", Reply::json(400, {{"error", {{"code", 1}}}}), "Erro de conexão."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("PATCH", "/api/b2b/video/:id/details", c.reply);
    EXPECT_EQ(run(videos->updateVideoDetails("v1", "Novo título", Texts{"a", "b"})), c.expected);
  }
  // The rows differ only in their replies and the backend is not reset between them, so the first
  // recorded request can speak for all.
  EXPECT_EQ(requestsTo("/api/b2b/video/v1/details").front().body, R"({"titulo":"Novo título","tags":["a","b"]})");
}

TEST_F(VideoServiceTest, AccessBodyAlwaysNamesDueDatePrerequisiteAndCommentsButTargetingOnlyWhenGiven) {
  signIn();
  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(200, json::object()));
  // Parsed from a text without milliseconds; the body below writes them out, ending in
  // 10:30:00.000Z.
  const app::DateTime due = *app::IsoDateTime::parse("2024-05-01T10:30:00Z");

  EXPECT_EQ(run(videos->updateVideoAccess("v1", Texts{"u1"}, std::nullopt, true)), std::nullopt);
  EXPECT_EQ(run(videos->updateVideoAccess("v1", Texts{}, due, false, false, "v0", Texts{"Vendas"}, Texts{})),
            std::nullopt);

  auto sent = requestsTo("/api/b2b/video-access/v1");
  ASSERT_EQ(sent.size(), 2u);
  // Values not given take two forms: due date, prerequisite and comments are sent as null, while
  // the targeting keys are left out. In the second body the regions are given as an empty list and
  // so appear as [], which is not the same as a missing key.
  EXPECT_EQ(sent[0].body,
            R"({"restrictedToUsers":["u1"],"dueDate":null,"prerequisiteVideoId":null,"allowComments":null,)"
            R"("isVisible":true})");
  EXPECT_EQ(sent[1].body, R"({"restrictedToUsers":[],"targetedDepartments":["Vendas"],"targetedRegions":[],)"
                          R"("dueDate":"2024-05-01T10:30:00.000Z","prerequisiteVideoId":"v0","allowComments":false,)"
                          R"("isVisible":false})");
}

TEST_F(VideoServiceTest, DeletionsSucceedOnlyOn200AndAnEmptyBatchAsksNothing) {
  signIn();
  // 201 and 204 are successes in HTTP but count as failed here, unlike in the batch commit, which
  // accepts both.
  for (int status : {200, 201, 204, 404}) {
    SCOPED_TRACE(status);
    backend.on("DELETE", "/videos/:id", Reply::json(status, json::object()));
    backend.on("POST", "/api/b2b/videos/batch-delete", Reply::json(status, json::object()));
    EXPECT_EQ(run(videos->deleteVideo("v1")), status == 200);
    EXPECT_EQ(run(videos->deleteBatchVideos(Texts{"v1", "v2"})), status == 200);
  }
  EXPECT_EQ(requestsTo("/api/b2b/videos/batch-delete").front().body, R"({"videoIds":["v1","v2"]})");

  // The loop has already made requests, so the check compares with the count before the call, not
  // with zero.
  const std::size_t before = backend.requestCount();
  // Nothing to delete gives false, the same answer as a failed deletion.
  EXPECT_FALSE(run(videos->deleteBatchVideos(Texts{})));
  EXPECT_EQ(backend.requestCount(), before);
}

TEST_F(VideoServiceTest, ACallerClientCarriesTheRequestAndClosingItEndsTheRead) {
  signIn();
  backend.on("GET", "/videos", Reply::never());
  auto client = std::make_unique<http::Client>();
  // The service gets only a raw pointer. The test keeps ownership, which lets it destroy the
  // client in the middle of the read.
  auto read = videos->getCompanyVideos(client.get());
  // Without this wait the client could be destroyed before the request went out, and no open read
  // would be tested.
  ASSERT_TRUE(backend.waitForRequests(1));
  test::LogCapture lines;
  // The backend never replies, so destroying the client is what must end the read; it then counts
  // as a failure, with the neutral list and a log line.
  client.reset();
  EXPECT_EQ(run(std::move(read)), json::array());
  EXPECT_TRUE(lines.contains("Error fetching company videos: "));
}

TEST_F(VideoServiceTest, DemoCatalogueGivesEveryTenantDecodableVideos) {
  test::installCatalogueSampleData(backend);
  const std::vector<std::string> learners = {"ana@quorlen.demo", "bruno@acme.demo", "nina@chefclub.demo"};
  for (const auto& email : learners) {
    SCOPED_TRACE(email);
    ASSERT_EQ(run(auth->login(email, "demo1234")), std::nullopt);
    json company = run(videos->getCompanyVideos());
    // Also protects company.front() below, which needs a list that is not empty.
    ASSERT_GE(company.size(), 3u);
    for (const auto& record : company) EXPECT_NO_THROW(app::VideoModel::fromJson(record)) << record.dump();
    json assigned = run(videos->getAssignedVideos());
    EXPECT_LE(assigned.size(), company.size());
    const auto id = company.front()["public_id"].get<std::string>();
    // If no video came back, value_or() gives null, and subscripting a null json yields null, so
    // the comparison fails instead of throwing.
    EXPECT_EQ(run(videos->getVideoById(id)).value_or(json())["public_id"], id);
    // Ends the session before the next account logs in. After the last round the searches below
    // therefore run signed out.
    run(auth->logout());
  }
  EXPECT_FALSE(run(api->searchVideos("a")).value_or(json::array()).empty());
  // "#" searches the tags: the same videos as the bare word when only tags carry it, none for a title word.
  const json byWord = run(api->searchVideos("culinária")).value_or(json::array());
  // Two empty lists would be equal as well, so the comparison after this one proves something only
  // when there are results.
  ASSERT_FALSE(byWord.empty());
  EXPECT_EQ(run(api->searchVideos("#culinária")).value_or(json::array()), byWord);
  EXPECT_FALSE(run(api->searchVideos("Pão")).value_or(json::array()).empty());
  EXPECT_TRUE(run(api->searchVideos("#Pão")).value_or(json::array()).empty());
}

}  // namespace
}  // namespace quorlen::services
