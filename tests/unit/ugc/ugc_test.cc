#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/creation/periodic_ticker.h"
#include "app/creation/ugc_provider.h"
#include "app/creation/ugc_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_ugc.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::Reply;

constexpr const char* kCheck = "/api/b2b/ugc/check-title";
constexpr const char* kSubmit = "/api/b2b/ugc/submit";
constexpr const char* kPending = "/api/b2b/ugc/pending";
constexpr const char* kTenantKey = "DEMO_B2B_ACME_KEY";
constexpr const char* kJpeg = "\xFF\xD8\xFF\xE0 frame";

// The client, the holder and the real upload service against one backend
// holding the demo accounts, the upload routes and the tip routes. Routes set
// by a test win over the demo's.
class UgcTest : public ::testing::Test {
 protected:
  UgcTest() {
    test::installSampleData(backend);
    test::installUploadSampleData(backend);
    test::installUgcSampleData(backend);
    DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    AppSettings::replace(settings);
    api = std::make_unique<services::ApiService>(clock);
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<services::AuthService>(*api, *preferences, secure, clock);
    api->setSession(auth.get());
    storageService = std::make_unique<services::StorageService>(*auth, *api, clock);
    service = std::make_unique<services::UgcService>(*auth, *api);
    provider = std::make_unique<UgcProvider>(*service, *storageService);
  }
  ~UgcTest() override {
    DotEnv::instance().reset({});
    AppSettings::restoreDefaults();
  }

  void signIn(const char* email = "bruno@acme.demo") {
    ASSERT_EQ(test::await(auth->login(email, "demo1234")), std::nullopt) << logs.joined();
    resetRoutes();
  }
  // The demo's routes again, without the requests so far.
  void resetRoutes() {
    backend.reset();
    test::installSampleData(backend);
    test::installUploadSampleData(backend);
    test::installUgcSampleData(backend);
  }

  std::filesystem::path writeClip(const std::string& name, std::size_t size = 4096) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    return path;
  }

  UgcProvider::Submission submission(std::string title = "Dica nova", bool thumbnail = true) {
    UgcProvider::Submission s;
    s.description = "Como fazer";
    s.fileName = "clip.mp4";
    s.filePath = writeClip("clip.mp4");
    s.tags = {"vendas", "dicas"};
    if (thumbnail) s.thumbnailBytes = std::string(kJpeg);
    s.title = std::move(title);
    return s;
  }

  std::vector<RecordedRequest> tipRequests() const {
    std::vector<RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path.rfind("/api/b2b/ugc", 0) == 0) found.push_back(r);
    }
    return found;
  }
  std::size_t uploadCount() const {
    std::size_t count = 0;
    for (auto& r : backend.requests()) count += r.path.rfind("/v1_1/", 0) == 0 || r.path == "/cloudinary/signature";
    return count;
  }

  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<services::ApiService> api;
  std::unique_ptr<services::AuthService> auth;
  std::unique_ptr<services::StorageService> storageService;
  std::unique_ptr<services::UgcService> service;
  std::unique_ptr<UgcProvider> provider;
};

TEST_F(UgcTest, ASubmissionChecksTheTitleUploadsThumbnailAndVideoThenSendsTheRecordInOrder) {
  signIn();
  std::vector<double> progress;
  ui::ListenerHandle listening = provider->addListener([&] { progress.push_back(provider->uploadProgress()); });
  EXPECT_TRUE(test::await(provider->submitUgcVideo(submission("Dica nova"))));
  EXPECT_FALSE(provider->isLoading());
  EXPECT_EQ(provider->error(), std::nullopt);
  EXPECT_DOUBLE_EQ(provider->uploadProgress(), 1.0);
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);

  std::vector<std::string> order;
  std::optional<RecordedRequest> check, submit;
  std::vector<std::string> uploadedNames;
  for (auto& r : backend.requests()) {
    if (r.path == kCheck) check = r;
    if (r.path == kSubmit) submit = r;
    if (r.path.rfind("/v1_1/", 0) == 0) {
      for (auto& part : r.parts) {
        if (part.name == "file") uploadedNames.push_back(part.fileName.value_or(""));
      }
    }
    if (r.path != "/cloudinary/signature") order.push_back(r.method + " " + r.path);
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], std::string("GET ") + kCheck);
  EXPECT_EQ(order[3], std::string("POST ") + kSubmit);
  // The thumbnail keeps the whole file name, extension included.
  EXPECT_EQ(uploadedNames, (std::vector<std::string>{"thumb_clip.mp4.jpg", "clip.mp4"}));

  ASSERT_TRUE(check && submit);
  EXPECT_EQ(check->queryValue("title"), "Dica nova");
  EXPECT_EQ(check->header("Authorization"), "Bearer demo-token-b2b-user");
  EXPECT_EQ(check->header("x-api-key"), kTenantKey);
  EXPECT_EQ(submit->header("Authorization"), "Bearer demo-token-b2b-user");
  EXPECT_EQ(submit->header("x-api-key"), std::nullopt);
  EXPECT_EQ(submit->header("Content-Type").value_or("").rfind("application/json", 0), 0u);
  Json body = submit->json();
  std::vector<std::string> keys;
  for (auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"public_id", "titulo", "url", "description", "tags", "thumbnailUrl"}));
  EXPECT_EQ(body["titulo"], "Dica nova");
  EXPECT_EQ(body["description"], "Como fazer");
  EXPECT_EQ(body["tags"], Json({"vendas", "dicas"}));
  // The record points at what the video upload stored.
  EXPECT_NE(body["url"].get<std::string>().find(body["public_id"].get<std::string>()), std::string::npos)
      << body.dump();
  EXPECT_TRUE(body["thumbnailUrl"].get<std::string>().find("/thumbnails/") != std::string::npos) << body.dump();

  // Without thumbnail bytes nothing but the video is uploaded and the record
  // says so.
  resetRoutes();
  EXPECT_TRUE(test::await(provider->submitUgcVideo(submission("Outra dica", false))));
  ASSERT_EQ(tipRequests().size(), 2u);
  EXPECT_TRUE(tipRequests()[1].json()["thumbnailUrl"].is_null());
  EXPECT_EQ(uploadCount(), 2u);  // the signature and the one video request
}

TEST_F(UgcTest, TitleCheckOutcomes) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    std::optional<bool> available;  // none: the check could not be made
    bool logged;
  };
  const std::vector<Case> cases = {
      {"available", Reply::json(200, Json{{"available", true}}), true, false},
      {"taken", Reply::json(200, Json{{"available", false}}), false, false},
      {"flag missing", Reply::json(200, Json::object()), false, false},
      {"flag null", Reply::json(200, Json{{"available", nullptr}}), false, false},
      // A refusal is no verdict on the title.
      {"not found", Reply::json(404, Json{{"error", "x"}}), std::nullopt, true},
      {"refused", Reply::json(403, Json{{"error", "x"}}), std::nullopt, true},
      // A check that could not be made leaves the judgement to the submission.
      {"server error", Reply::json(500, Json{{"error", "x"}}), true, true},
      {"unavailable", Reply::text(503, "down"), true, true},
      {"not JSON", Reply::text(200, "<html>"), true, true},
      {"flag of another type", Reply::json(200, Json{{"available", "yes"}}), true, true},
      {"connection dropped", Reply::closeConnection(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", kCheck, c.reply);
    const std::size_t before = logs.lines().size();
    std::optional<bool> available;
    try {
      available = test::await(service->checkTitleAvailability("Dica & truque/1"));
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Não foi possível verificar o título. Tente novamente.");
    }
    EXPECT_EQ(available, c.available);
    EXPECT_EQ(logs.lines().size() > before &&
                  logs.lines().back().find("Error checking title availability: ") != std::string::npos,
              c.logged)
        << logs.joined();
  }
  // The title travels as one encoded query value.
  EXPECT_EQ(backend.requests().back().queryValue("title"), "Dica & truque/1");
  EXPECT_EQ(backend.requests().back().query.find('&'), std::string::npos);
}

TEST_F(UgcTest, OnlyATakenTitleOrARefusedCheckStopsTheSubmissionBeforeAnyUpload) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    bool goesOn;
    const char* failure = nullptr;
  };
  const std::vector<Case> cases = {
      {"taken", Reply::json(200, Json{{"available", false}}), false, "Erro de upload: DUPLICATE_TITLE"},
      // A refusal is no verdict on the title, and says so.
      {"client error", Reply::json(404, Json{{"error", "x"}}), false,
       "Erro de upload: Não foi possível verificar o título. Tente novamente."},
      {"server error", Reply::json(500, Json{{"error", "x"}}), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetRoutes();
    backend.on("GET", kCheck, c.reply);
    const bool stored = test::await(provider->submitUgcVideo(submission("Dica " + std::to_string(++n))));
    EXPECT_EQ(stored, c.goesOn);
    if (c.goesOn) {
      EXPECT_EQ(provider->error(), std::nullopt);
    } else {
      EXPECT_EQ(provider->error(), c.failure);
      EXPECT_EQ(uploadCount(), 0u);
      EXPECT_EQ(tipRequests().size(), 1u);
    }
  }
}

TEST_F(UgcTest, FailuresAfterTheCheckEndTheSubmissionWithTheirText) {
  signIn();
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string error;
    bool metadataSent;
  };
  const std::vector<Case> cases = {
      {"refusal with a text",
       [&] {
         backend.on("POST", kSubmit, Reply::json(400, Json{{"error", "x"}}));
       },
       "Erro de upload: x", true},
      {"refusal without a text",
       [&] {
         backend.on("POST", kSubmit, Reply::json(422, Json{{"message", "x"}}));
       },
       "Erro de upload: Falha ao enviar vídeo UGC.", true},
      {"prefixes removed",
       [&] {
         backend.on("POST", kSubmit, Reply::json(400, Json{{"error", "Exception: a Exception: b"}}));
       },
       "Erro de upload: a b", true},
      {"upload without a public id",
       [&] {
         backend.on("POST", "/v1_1/:cloud/video/upload",
                    Reply::json(200, Json{{"secure_url", "http://x/v.mp4"}, {"public_id", ""}}));
       },
       "Erro de upload: Falha no upload para o Cloudinary", false},
      {"thumbnail refused",
       [&] {
         backend.on("POST", "/v1_1/:cloud/image/upload", Reply::json(500, Json{{"error", "x"}}));
       },
       "Erro de upload: Cloudinary upload falhou (500): {\"error\":\"x\"}", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetRoutes();
    c.script();
    EXPECT_FALSE(test::await(provider->submitUgcVideo(submission("Falha " + std::to_string(++n)))));
    EXPECT_EQ(provider->error(), c.error);
    EXPECT_FALSE(provider->isLoading());
    std::size_t submits = 0;
    for (auto& r : tipRequests()) submits += r.path == kSubmit;
    EXPECT_EQ(submits, c.metadataSent ? 1u : 0u);
  }
}

TEST_F(UgcTest, CallsThatNeedAUserSendNothingWhenSignedOut) {
  services::UgcService::Submission record;
  record.title = "T";
  EXPECT_FALSE(test::await(service->submitUgcVideo(record)));
  EXPECT_EQ(test::await(service->getPendingVideos()), std::nullopt);
  EXPECT_FALSE(test::await(service->moderateVideo("a", "approved", std::nullopt)));
  EXPECT_EQ(backend.requestCount(), 0u);
  // The title check needs no user: it goes without the token (and what the
  // backend answers to that does not matter here).
  try {
    test::await(service->checkTitleAvailability("T"));
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(backend.requestCount(), 1u);
  EXPECT_EQ(backend.requests()[0].header("Authorization"), std::nullopt);
}

TEST_F(UgcTest, AManagerSeesTheSubmittedTipAndModeratesIt) {
  signIn("bruno@acme.demo");
  ASSERT_TRUE(test::await(provider->submitUgcVideo(submission("Dica do Bruno"))));
  // The backend keeps its tips across the change of user.
  ASSERT_EQ(test::await(auth->login("carla@acme.demo", "demo1234")), std::nullopt);
  test::await(provider->fetchPendingVideos());
  // After the company's two demo tips.
  ASSERT_EQ(provider->pendingVideos().size(), 3u) << provider->error().value_or("");
  EXPECT_EQ(provider->pendingVideos()[2]["titulo"], "Dica do Bruno");
  const std::string id = provider->pendingVideos()[2]["_id"];

  EXPECT_TRUE(test::await(provider->moderateVideo("rejected", id, std::string())));
  EXPECT_EQ(provider->pendingVideos().size(), 2u);
  auto requests = tipRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/api/b2b/ugc/" + id + "/moderate");
  // An empty reason is still a reason.
  EXPECT_EQ(requests.back().body, R"({"status":"rejected","rejectionReason":""})");
  EXPECT_EQ(requests.back().header("x-api-key"), std::nullopt);
  // The same title cannot come back.
  EXPECT_FALSE(test::await(service->checkTitleAvailability("dica do bruno ")));
}

TEST_F(UgcTest, ModerationDropsTheTipHeldUnderEitherIdAndEncodesTheId) {
  signIn("carla@acme.demo");
  const Json list = {{{"_id", "a/b"}, {"titulo", "1"}},
                     {{"public_id", "a/b"}, {"titulo", "2"}},
                     {{"_id", "other"}, {"public_id", "a/b/c"}, {"titulo", "3"}}};
  backend.on("GET", kPending, Reply::json(200, list));
  backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(200, Json::object()));
  test::await(provider->fetchPendingVideos());
  ASSERT_EQ(provider->pendingVideos().size(), 3u);

  EXPECT_TRUE(test::await(provider->moderateVideo("approved", "a/b")));
  ASSERT_EQ(provider->pendingVideos().size(), 1u);
  EXPECT_EQ(provider->pendingVideos()[0]["titulo"], "3");
  const RecordedRequest sent = backend.requests().back();
  EXPECT_EQ(sent.path, "/api/b2b/ugc/a%2Fb/moderate");
  EXPECT_EQ(sent.body, R"({"status":"approved"})");

  // A refusal or a failed exchange leaves the list as it was.
  for (Reply reply : {Reply::json(404, Json::object()), Reply::closeConnection()}) {
    backend.on("POST", "/api/b2b/ugc/:id/moderate", reply);
    EXPECT_FALSE(test::await(provider->moderateVideo("approved", "other")));
    EXPECT_EQ(provider->error(), "Falha ao processar moderação.");
    EXPECT_EQ(provider->pendingVideos().size(), 1u);
    EXPECT_FALSE(provider->isLoading());
  }
}

TEST_F(UgcTest, AFailedLoadKeepsTheListWithAnError) {
  signIn("carla@acme.demo");
  backend.on("GET", kPending, Reply::json(200, Json{{{"_id", "t1"}}}));
  test::await(provider->fetchPendingVideos());
  ASSERT_EQ(provider->pendingVideos().size(), 1u);
  for (Reply reply : {Reply::json(500, Json::object()), Reply::json(200, Json{{"_id", "t2"}}), Reply::text(200, "x"),
                      Reply::closeConnection()}) {
    backend.on("GET", kPending, reply);
    test::await(provider->fetchPendingVideos());
    EXPECT_EQ(provider->error(), "Erro ao buscar vídeos pendentes.");
    EXPECT_EQ(provider->pendingVideos().size(), 1u);
    EXPECT_FALSE(provider->isLoading());
  }
}

TEST_F(UgcTest, ASessionChangeForgetsTheListAndDropsRepliesOfTheFormerSession) {
  signIn("carla@acme.demo");
  backend.on("GET", kPending, Reply::json(200, Json{{{"_id", "t1"}}}));
  test::await(provider->fetchPendingVideos());
  ASSERT_EQ(provider->pendingVideos().size(), 1u);
  backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(500, Json::object()));
  test::await(provider->moderateVideo("approved", "t1"));
  ASSERT_TRUE(provider->error());

  // A load whose reply arrives after the sign-out.
  backend.on("GET", kPending, Reply::never());
  const std::size_t before = backend.requestCount();
  async::Task<void> late = provider->fetchPendingVideos();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  test::await(auth->logout());
  EXPECT_TRUE(provider->pendingVideos().empty());
  EXPECT_EQ(provider->error(), std::nullopt);
  EXPECT_FALSE(provider->isLoading());
  backend.answerHeld(Reply::json(200, Json{{{"_id", "old"}}}));
  test::await(late);
  EXPECT_TRUE(provider->pendingVideos().empty());
  EXPECT_EQ(provider->error(), std::nullopt);
  EXPECT_FALSE(provider->isLoading());
}

TEST_F(UgcTest, ASubmissionStopsAtTheNextStepWhenTheUserSignsOut) {
  signIn();
  backend.on("GET", kCheck, Reply::never());
  async::Task<bool> run = provider->submitUgcVideo(submission("Dica"));
  ASSERT_TRUE(backend.waitForRequests(1));
  test::await(auth->logout());
  backend.answerHeld(Reply::json(200, Json{{"available", true}}));
  EXPECT_FALSE(test::await(run));
  EXPECT_EQ(provider->error(), std::nullopt);
  EXPECT_FALSE(provider->isLoading());
  backend.roundTrip();
  EXPECT_EQ(uploadCount(), 0u);
  EXPECT_EQ(tipRequests().size(), 1u);
}

TEST(PeriodicTickerTest, TicksEverySecondUntilCancelledFromInsideOrOutsideOrLetGo) {
  using namespace std::chrono_literals;
  async::FakeClock clock;
  int ticks = 0;
  // Cancelled by its own third tick.
  PeriodicTicker selfStopping = PeriodicTicker::periodic(clock, [&](PeriodicTicker tick) {
    if (++ticks == 3) tick.cancel();
  });
  clock.advance(999ms);
  EXPECT_EQ(ticks, 0);
  for (int i = 0; i < 6; ++i) clock.advance(1s);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(selfStopping.isActive());

  int outside = 0;
  PeriodicTicker cancelled = PeriodicTicker::periodic(clock, [&](PeriodicTicker) { ++outside; });
  clock.advance(2s);
  cancelled.cancel();
  clock.advance(5s);
  EXPECT_EQ(outside, 2);

  int dropped = 0;
  {
    PeriodicTicker gone = PeriodicTicker::periodic(clock, [&](PeriodicTicker) { ++dropped; });
  }
  clock.advance(5s);
  EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace quorlen::app
