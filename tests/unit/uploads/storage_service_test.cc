/*
 * Tests the storage service's upload paths against a local HTTP backend that records what it
 * receives, then the filename cleaner and the cancellation token on their own. An upload first
 * asks for a signature; that reply decides whether the data goes to the media service as form
 * posts, in chunks for files, or to an object store as one PUT. The image uploads for avatars and
 * products skip the signature and send a preset. Most tests set routes on the backend, start an
 * upload, then compare the recorded requests, the progress values and the result or failure
 * message. Time comes from a fake clock shared with the services, and the address and settings are
 * process-wide, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/cancellation_token.h"
#include "app/core/services/storage_service.h"
#include "platform/async/error_hook.h"
#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/http/error.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::RecordedRequest;
using test::Reply;
using test::UploadTarget;

// The ranges in the chunk test are written out for a size of 6291456 bytes, so changing the
// service's chunk size means changing those literals too.
constexpr std::uint64_t kChunk = StorageService::kChunkSize;
// Handed out in the signature replies and echoed back by failing servers, so the failure test can
// check that messages show [redacted] in its place.
constexpr const char* kSignature = "0f1e2d3c4b5a69788796a5b4c3d2e1f0abcdef12";
// The message when a cancel is noticed between steps. A cancel that interrupts a running transfer
// surfaces as an http::Error of kind Cancelled instead.
constexpr const char* kCancelled = "Upload cancelado pelo usuário";

// A signature reply without a "provider" entry, which selects the media service; the replies with
// provider "s3" lead to a PUT. The cloudName becomes part of the upload path, here
// /v1_1/demo-cloud/.
Json mediaParams() {
  return Json{{"cloudName", "demo-cloud"}, {"apiKey", "k-123"}, {"timestamp", 1700000000}, {"signature", kSignature}};
}

// Keeps the order of the parts and any duplicates, so comparing the result checks the form's
// layout as well as its contents.
std::vector<std::string> namesOf(const RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& part : request.parts) names.push_back(part.name);
  return names;
}

// Takes the first part of that name. The marker makes an absent part differ from one that is
// present but empty.
std::string field(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts) {
    if (part.name == name) return part.body;
  }
  return "<missing>";
}

// A server that takes one connection, closes its sending side at once and
// then drops the connection without reading: the client, still writing its
// request, is refused with a broken pipe.
class HangingUpServer {
 public:
  // The socket already listens when the constructor returns, so a client may connect to baseUrl()
  // before the thread has begun to poll; the connection waits in the backlog.
  HangingUpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at zero, so bind picks a free one and getsockname must follow to learn
    // which. The || chain stops at the first call that fails.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      pollfd incoming{listener_, POLLIN, 0};
      // Bounded to ten seconds so that the thread ends, and the destructor's join returns, even
      // when no client ever connects.
      if (::poll(&incoming, 1, 10000) != 1) return;
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      ::shutdown(connection, SHUT_WR);
      // Closing with unread data resets the connection; after our FIN the
      // client sees that reset as EPIPE.
      pollfd data{connection, POLLIN, 0};
      ::poll(&data, 1, 10000);
      ::close(connection);
    });
  }
  // The thread polls and accepts on the listener, so it must have ended before the descriptor is
  // closed.
  ~HangingUpServer() {
    thread_.join();
    ::close(listener_);
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The demo tenants and accounts plus the upload routes, the app's media
// service pointed at the backend, and a signed-in learner of the b2b tenant.
class StorageServiceTest : public ::testing::Test {
 protected:
  // The bearer token the backend's sample data gives to the account used in signIn().
  static constexpr const char* kToken = "demo-token-b2b-user";
  static constexpr const char* kTenantKey = "DEMO_B2B_ACME_KEY";

  // The address and settings are in place before any service is built. A test that changes them
  // later builds the services concerned again rather than relying on the existing ones to notice.
  StorageServiceTest() {
    test::installSampleData(backend);
    app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});
    app::AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    // Appears in the path of the unsigned image uploads only; signed uploads take their cloud name
    // from the signature reply.
    settings.mediaCloudName = "unsigned-cloud";
    settings.mediaUnsignedUploadPreset = "demo_preset";
    app::AppSettings::replace(settings);
    api = std::make_unique<ApiService>();
    preferences = storage::PreferencesStore::open(dir.path() / "preferences.json");
    auth = std::make_unique<AuthService>(*api, *preferences, secure, clock);
    service = std::make_unique<StorageService>(*auth, *api, clock);
  }
  // Both objects outlive the fixture, so without this the next test would start with the address
  // of a backend that is gone.
  ~StorageServiceTest() override {
    app::DotEnv::instance().reset({});
    app::AppSettings::restoreDefaults();
  }

  // The reset at the end drops the recorded login, so a test's request counts start at zero;
  // routes are therefore set after this call. A failed ASSERT leaves only this function, and the
  // calling test carries on.
  void signIn() {
    ASSERT_EQ(test::await(auth->login("bruno@acme.demo", "demo1234")), std::nullopt) << logs.joined();
    ASSERT_EQ(auth->currentApiKey(), kTenantKey);
    backend.reset();
  }

  std::filesystem::path writeFile(const std::string& name, const std::string& content) {
    const auto path = dir.path() / name;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is returned. Binary mode keeps the bytes as given, and an existing file
    // of that name is replaced.
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
  }

  // Returns copies in the order the backend lists them. The path only has to begin with the
  // prefix, so "/object-store/" finds an object under whatever key it was stored.
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& prefix) const {
    std::vector<RecordedRequest> found;
    for (auto& r : backend.requests()) {
      // Searching backwards from position 0 can match only at the very start, which makes rfind a
      // prefix test.
      if (r.method == method && r.path.rfind(prefix, 0) == 0) found.push_back(r);
    }
    return found;
  }

  // The stored object behind a public address.
  std::string fetch(const std::string& url) {
    // Uses a plain client of its own, without the app's token or key, so the object must be
    // readable at the returned address alone.
    http::Client client;
    http::Response reply = test::await(client.send(http::Request("GET", url)));
    // A wrong status is reported but does not stop the helper; the body is returned all the same
    // and normally fails the caller's comparison too.
    EXPECT_EQ(reply.status(), 200) << url;
    return reply.body();
  }

  template <typename T>
  std::string failureOf(async::Task<T>& task, std::chrono::milliseconds timeout = test::kPatience) {
    // Turns an upload's exception into its message. A test timeout is passed on instead, since a
    // hung upload is not a failure the service reported; its handler stands first because handlers
    // are tried in order.
    try {
      test::await(task, timeout);
    } catch (const test::TimeoutError&) {
      throw;
    } catch (const std::exception& e) {
      return e.what();
    }
    // Records the failure without throwing, so the caller goes on and compares an empty message.
    ADD_FAILURE() << "the upload succeeded";
    return {};
  }
  template <typename T>
  std::string failureOf(async::Task<T>&& task, std::chrono::milliseconds timeout = test::kPatience) {
    // The named parameter is an lvalue here, so this picks the overload above and does not call
    // itself. A temporary task lives until the caller's full expression ends, which covers the
    // wait.
    return failureOf(task, timeout);
  }

  // Members are destroyed in reverse order, so the service goes before the auth and API services
  // it was given, and those before the backend and clock. The clock must also stand before the
  // secure store, which takes it at construction.
  test::LogCapture logs;
  test::TempDir dir;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  // Held by pointer because they are built in the constructor body, after the settings, and
  // because some tests replace them.
  std::unique_ptr<storage::PreferencesStore> preferences;
  std::unique_ptr<ApiService> api;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<StorageService> service;
};

TEST_F(StorageServiceTest, VideoFileGoesToTheMediaServiceInSixMebibyteChunksOfOneUpload) {
  signIn();
  struct Case {
    std::uint64_t size;
    std::vector<std::string> ranges;
  };
  // A file of exactly one chunk must not be followed by an empty one, and one extra byte must give
  // a second chunk of a single byte. Range ends are inclusive, so the first chunk ends at 6291455
  // and the last byte of the larger file is 6291456.
  const std::vector<Case> cases = {
      {kChunk, {"bytes 0-6291455/6291456"}},
      {kChunk + 1, {"bytes 0-6291455/6291457", "bytes 6291456-6291456/6291457"}},
  };
  const std::string content = test::pseudoRandomBytes(kChunk + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Each case starts from an empty record, so the counts below belong to it alone.
    backend.reset();
    test::installUploadSampleData(backend, UploadTarget::MediaService);
    const auto path = writeFile("aula final.mp4", content.substr(0, c.size));
    std::vector<double> progress;
    auto result =
        test::await(service->uploadWithProgress(path, [&](double fraction) { progress.push_back(fraction); }), 30s);

    const auto signature = requestsTo("GET", "/cloudinary/signature");
    ASSERT_EQ(signature.size(), 1u);
    // A file upload asks for its signature without parameters, whereas a bytes upload names
    // folder, resource type and content type in the query.
    EXPECT_EQ(signature[0].query, "");
    EXPECT_EQ(signature[0].header("Content-Type"), "application/json");
    EXPECT_EQ(signature[0].header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(signature[0].header("x-api-key"), kTenantKey);

    // The cloud name in this path comes from the sample signature reply, not from the settings,
    // which say unsigned-cloud.
    const auto chunks = requestsTo("POST", "/v1_1/quorlen-demo/video/upload");
    ASSERT_EQ(chunks.size(), c.ranges.size());
    // A missing header becomes an empty string, which fails the pattern below with a readable
    // message instead of throwing.
    const std::string uploadId = chunks[0].header("X-Unique-Upload-Id").value_or("");
    EXPECT_TRUE(std::regex_match(uploadId, std::regex("upload_[0-9]+_[0-9]+"))) << uploadId;
    std::vector<double> expectedProgress;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const auto& chunk = chunks[i];
      EXPECT_EQ(chunk.header("Content-Range"), c.ranges[i]);
      // One id shared by all chunks marks them as pieces of the same upload.
      EXPECT_EQ(chunk.header("X-Unique-Upload-Id"), uploadId);
      EXPECT_EQ(namesOf(chunk),
                (std::vector<std::string>{"api_key", "timestamp", "signature", "folder", "type", "file"}));
      EXPECT_EQ(field(chunk, "api_key"), "demo-media-key");
      EXPECT_EQ(field(chunk, "folder"), "videos");
      EXPECT_EQ(field(chunk, "type"), "private");
      EXPECT_EQ(chunk.parts.back().fileName, "aula final.mp4");
      EXPECT_EQ(chunk.parts.back().contentType, "application/octet-stream");
      // For the larger file and i = 1 the end is min(12582912, 6291457) = 6291457, so the body
      // must hold 6291457 - 6291456 = 1 byte.
      const std::uint64_t end = std::min<std::uint64_t>((i + 1) * kChunk, c.size);
      EXPECT_EQ(chunk.parts.back().body.size(), end - i * kChunk);
      // Progress is expected once per chunk, as the share of the file sent so far: 6291456/6291457
      // and then 1.0 for the larger file. The values are compared exactly, so the service has to
      // arrive at the same doubles.
      expectedProgress.push_back(static_cast<double>(end) / static_cast<double>(c.size));
    }
    EXPECT_EQ(progress, expectedProgress);
    // The media service joined the chunks back into the file.
    EXPECT_TRUE(fetch(result.at("url")) == content.substr(0, c.size));
    EXPECT_EQ(result.at("public_id").rfind("videos/", 0), 0u) << result.at("public_id");
    // The signature sent with the form must not turn up in the log.
    EXPECT_FALSE(logs.contains(field(chunks[0], "signature"))) << logs.joined();
  }
}

// The signature request still goes out with a cancelled token; the cancel takes effect before any
// file data is sent. That is why one request, not zero, is expected on every path.
TEST_F(StorageServiceTest, TokenCancelledBeforeTheStartStopsEveryUpload) {
  signIn();
  const auto path = writeFile("clip.mp4", test::pseudoRandomBytes(1000));
  struct Case {
    const char* name;
    UploadTarget target;
    bool bytes;
  };
  const std::vector<Case> cases = {
      {"file to the media service", UploadTarget::MediaService, false},
      {"bytes to the media service", UploadTarget::MediaService, true},
      {"bytes to the object store", UploadTarget::ObjectStore, true},
      {"file to the object store", UploadTarget::ObjectStore, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    test::installUploadSampleData(backend, c.target);
    auto token = std::make_shared<CancellationToken>();
    token->cancel();
    auto upload =
        c.bytes ? service->uploadBytesWithProgress("abc", "t.jpg", "image/jpeg", "thumbnails", nullptr, "image", token)
                : service->uploadWithProgress(path, nullptr, token);
    // No transfer was interrupted, so the failure is the service's own message and not a cancelled
    // HTTP error.
    EXPECT_EQ(failureOf(upload), kCancelled);
    EXPECT_EQ(requestsTo("GET", "/cloudinary/signature").size(), 1u);
    EXPECT_EQ(backend.requestCount(), 1u) << "something was sent after the cancel";
    // The onCancel left behind only reaches a closed transfer.
    token->cancel();
  }
}

// A cancel made while the signature is requested ran no closer yet: the file
// must still stay on the device, on both upload paths.
TEST_F(StorageServiceTest, CancelDuringTheSignatureRequestSendsNoFile) {
  signIn();
  const auto path = writeFile("clip.mp4", test::pseudoRandomBytes(1000));
  // Query values carry the signature in the upload address, while the public address is the same
  // one without the query.
  const Json objectStore = {{"provider", "s3"},
                            {"uploadUrl", backend.baseUrl() + "/object-store/demo-bucket/k1?X-Amz-Signature=abc"},
                            {"publicUrl", backend.baseUrl() + "/object-store/demo-bucket/k1"},
                            {"public_id", "k1"}};
  for (const Json& params : {objectStore, mediaParams()}) {
    SCOPED_TRACE(params.dump());
    backend.reset();
    // The request is held open without an answer, so the cancel can be placed while it is pending;
    // answerHeld() below then completes it with usable parameters.
    backend.on("GET", "/cloudinary/signature", Reply::never());
    auto token = std::make_shared<CancellationToken>();
    auto upload = service->uploadWithProgress(path, nullptr, token);
    // Makes sure the request has reached the backend, otherwise the cancel could come before the
    // upload had asked for anything.
    ASSERT_TRUE(backend.waitForRequests(1));
    token->cancel();
    backend.answerHeld(Reply::json(200, params));
    EXPECT_EQ(failureOf(upload), kCancelled);
    // Another exchange with the backend before counting gives a file sent by mistake the chance to
    // show up.
    backend.roundTrip();
    EXPECT_EQ(backend.requestCount(), 1u) << "the file went out after the cancel";
  }
}

TEST_F(StorageServiceTest, CancelDuringAChunkClosesTheTransferAndBetweenChunksEndsTheUpload) {
  signIn();
  backend.on("GET", "/cloudinary/signature", Reply::json(200, mediaParams()));
  backend.on("POST", "/v1_1/demo-cloud/video/upload", Reply::never());
  auto token = std::make_shared<CancellationToken>();
  auto upload = service->uploadWithProgress(writeFile("small.mp4", "0123456789"), nullptr, token);
  // The second request is the chunk, which is never answered, so the cancel below hits a transfer
  // in progress.
  ASSERT_TRUE(backend.waitForRequests(2));
  token->cancel();
  try {
    test::await(upload);
    ADD_FAILURE() << "the chunk was not stopped";
  } catch (const http::Error& e) {
    // The exception from the closed transfer reaches the caller as it is, without being turned
    // into the cancel message.
    EXPECT_EQ(e.kind(), http::Error::Kind::Cancelled);
  }

  // A cancel while the first chunk's reply is handled: the second never goes.
  backend.reset();
  backend.on("GET", "/cloudinary/signature", Reply::json(200, mediaParams()));
  // An object without an address is enough for a chunk that is not the last. The file is ten bytes
  // longer than a chunk, so a second one would be due after it.
  backend.on("POST", "/v1_1/demo-cloud/video/upload", Reply::json(200, {{"done", false}}));
  token = std::make_shared<CancellationToken>();
  std::vector<double> progress;
  // Progress is reported after a chunk's reply and before the next chunk is sent, which makes the
  // callback the right moment to cancel between the two.
  auto onProgress = [&](double fraction) {
    progress.push_back(fraction);
    token->cancel();
  };
  EXPECT_EQ(failureOf(service->uploadWithProgress(writeFile("big.mp4", test::pseudoRandomBytes(kChunk + 10)),
                                                  onProgress, token)),
            kCancelled);
  EXPECT_EQ(requestsTo("POST", "/v1_1/").size(), 1u);
  EXPECT_EQ(progress.size(), 1u);
}

TEST_F(StorageServiceTest, PresignedPutStreamsTheFileWithProgress) {
  signIn();
  test::installUploadSampleData(backend, UploadTarget::ObjectStore);
  // 3145745 bytes, sent as a single PUT and not cut up, yet large enough for several progress
  // reports.
  const std::string content = test::pseudoRandomBytes((3 << 20) + 17);
  std::vector<double> progress;
  auto result = test::await(service->uploadWithProgress(writeFile("aula.mp4", content),
                                                        [&](double fraction) { progress.push_back(fraction); }),
                            30s);

  const auto puts = requestsTo("PUT", "/object-store/");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("Content-Type"), "video/mp4");
  EXPECT_EQ(puts[0].header("Content-Length"), std::to_string(content.size()));
  EXPECT_TRUE(puts[0].body == content);
  // The result holds the public address: the path the file was put to, without the signed query.
  EXPECT_EQ(result.at("url"), backend.baseUrl() + puts[0].path);
  // The id is the last segment of the path, the key under which the object was stored.
  EXPECT_EQ(result.at("public_id"), puts[0].path.substr(puts[0].path.rfind('/') + 1));
  EXPECT_TRUE(fetch(result.at("url")) == content);
  // Unlike the chunked upload, the number of reports is not fixed here. They only have to rise
  // from above zero and end at exactly 1.0.
  ASSERT_GT(progress.size(), 1u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 1.0);
  // If the signature is absent from the query, value() throws and the test fails, so the log check
  // cannot pass by default.
  EXPECT_FALSE(logs.contains(puts[0].queryValue("X-Amz-Signature").value())) << logs.joined();

  // The content type comes from the path's exact lower-case extension.
  const std::vector<std::pair<std::string, std::string>> types = {{"foto.jpg", "image/jpeg"},
                                                                  {"foto.jpeg", "image/jpeg"},
                                                                  {"FOTO.JPG", "video/mp4"},
                                                                  {"foto.png", "video/mp4"},
                                                                  {"dica-1.webm", "video/webm"}};
  for (const auto& [name, type] : types) {
    test::await(service->uploadWithProgress(writeFile(name, "img"), nullptr));
    // Earlier PUTs stay in the record through this loop, so the last one belongs to the current
    // name.
    EXPECT_EQ(requestsTo("PUT", "/object-store/").back().header("Content-Type"), type) << name;
  }

  // A cancel while the file streams closes the transfer.
  auto token = std::make_shared<CancellationToken>();
  // The first progress report cancels the upload that made it. The callback refers to the local
  // token, which is declared before the task and so outlives it.
  auto upload = service->uploadWithProgress(
      writeFile("long.mp4", content), [&](double) { token->cancel(); }, token);
  try {
    test::await(upload);
    ADD_FAILURE() << "the transfer was not stopped";
  } catch (const http::Error& e) {
    EXPECT_EQ(e.kind(), http::Error::Kind::Cancelled);
  }
}

TEST_F(StorageServiceTest, PresignedEmulatorAddressIsMovedToTheBackendHostKeepingItsPort) {
  std::unique_ptr<test::TestBackend> emulator;
  try {
    // The addresses in the reply below name port 4566, so the server must sit on exactly that
    // port. When something else holds it the test is skipped, not failed.
    emulator = std::make_unique<test::TestBackend>(4566);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "port 4566 is taken: " << e.what();
  }
  emulator->on("GET", "/cloudinary/signature",
               Reply::json(200, {{"provider", "s3"},
                                 {"uploadUrl", "http://localhost:4566/bucket/k1?X-Amz-Signature=abcdef0123456789"},
                                 {"publicUrl", "http://localhost:4566/bucket/k1"},
                                 {"public_id", "k1"}}));
  emulator->on("PUT", "/bucket/k1", Reply::empty(200));
  // The services from the fixture were built for the other backend. All three are rebuilt in this
  // order, because auth takes the API service and the storage service takes both.
  app::DotEnv::instance().reset({{"API_BASE_URL", emulator->baseUrl()}});
  api = std::make_unique<ApiService>();
  auth = std::make_unique<AuthService>(*api, *preferences, secure, clock);
  service = std::make_unique<StorageService>(*auth, *api, clock);

  auto result = test::await(service->uploadWithProgress(writeFile("v.mp4", "video"), nullptr));
  // Only the address used for the PUT is changed; the public one is returned with localhost as the
  // server gave it.
  EXPECT_EQ(result.at("url"), "http://localhost:4566/bucket/k1");
  ASSERT_EQ(emulator->requestCount(), 2u);
  EXPECT_EQ(emulator->requests()[1].method, "PUT");
  EXPECT_EQ(emulator->requests()[1].header("Host"), "127.0.0.1:4566");
}

TEST_F(StorageServiceTest, FailuresEndTheUploadWithTheirMessages) {
  signIn();
  // The credential is percent-encoded in the address, while the echoed error below holds it
  // decoded as AKIA/2024/s3. Redaction has to recognise the decoded form as well.
  const Json s3 = {{"provider", "s3"},
                   {"uploadUrl", backend.baseUrl() + "/put/k?X-Amz-Credential=AKIA%2F2024%2Fs3&X-Amz-Signature=" +
                                     std::string(kSignature)},
                   {"publicUrl", "https://cdn.example/k"},
                   {"public_id", "k"}};
  const std::string echo = std::string("<Error><SignatureProvided>") + kSignature +
                           "</SignatureProvided><Credential>AKIA/2024/s3</Credential></Error>";
  enum class Op { File, EmptyFile, Bytes, MissingFile };
  struct Case {
    const char* name;
    Op op;
    std::vector<std::pair<std::string, Reply>> routes;  // "METHOD /path"
    std::string message;                                // or its beginning, when it ends in "..."
    // The exact number of requests the backend may see: 1 when the upload ends at the signature, 2
    // when the data was sent, 0 when it failed before asking.
    std::size_t requests;
  };
  const std::string chunkRoute = "POST /v1_1/demo-cloud/video/upload";
  const std::string imageRoute = "POST /v1_1/demo-cloud/image/upload";
  // Two rows show the order of the steps. The missing file fails with no request at all, so the
  // file is looked at before a signature is fetched, and the empty file gets its signature but has
  // no chunk to send, so it ends without an address.
  const std::vector<Case> cases = {
      {"signature refused",
       Op::File,
       {{"GET /cloudinary/signature", Reply::json(403, {{"message", "no"}})}},
       "Failed to get cloudinary signature",
       1},
      {"signature not an object",
       Op::Bytes,
       {{"GET /cloudinary/signature", Reply::json(200, Json::array())}},
       "Failed to get cloudinary signature...",
       1},
      {"signature without cloud name",
       Op::File,
       {{"GET /cloudinary/signature", Reply::json(200, {{"apiKey", "k"}, {"signature", "s"}})}},
       "Invalid upload parameters: \"cloudName\" is missing",
       1},
      {"object store refuses the file",
       Op::File,
       {{"GET /cloudinary/signature", Reply::json(200, s3)}, {"PUT /put/k", Reply::text(403, echo, "application/xml")}},
       "S3 upload failed (403): <Error><SignatureProvided>[redacted]</SignatureProvided><Credential>[redacted]"
       "</Credential></Error>",
       2},
      {"object store refuses the bytes",
       Op::Bytes,
       {{"GET /cloudinary/signature", Reply::json(200, s3)}, {"PUT /put/k", Reply::text(500, "Indisponível")}},
       "S3 upload failed (500): Indisponível",
       2},
      {"chunk refused",
       Op::File,
       {{"GET /cloudinary/signature", Reply::json(200, mediaParams())},
        {chunkRoute, Reply::json(400, {{"error", {{"message", std::string("Invalid Signature ") + kSignature}}}})}},
       R"(Cloudinary chunked upload failed (400): {"error":{"message":"Invalid Signature [redacted]"}})",
       2},
      {"chunk reply not JSON",
       Op::File,
       {{"GET /cloudinary/signature", Reply::json(200, mediaParams())}, {chunkRoute, Reply::text(200, "<html>")}},
       "Cloudinary chunked upload failed: the reply is not a JSON object",
       2},
      {"chunk reply without address",
       Op::File,
       {{"GET /cloudinary/signature", Reply::json(200, mediaParams())},
        {chunkRoute, Reply::json(200, {{"public_id", "x"}})}},
       "Cloudinary upload incomplete: No URL returned",
       2},
      {"empty file sends no chunk",
       Op::EmptyFile,
       {{"GET /cloudinary/signature", Reply::json(200, mediaParams())}},
       "Cloudinary upload incomplete: No URL returned",
       1},
      {"bytes refused",
       Op::Bytes,
       {{"GET /cloudinary/signature", Reply::json(200, mediaParams())},
        {imageRoute, Reply::json(400, {{"error", "bad"}})}},
       R"(Cloudinary upload falhou (400): {"error":"bad"})",
       2},
      {"file missing", Op::MissingFile, {}, "Cannot read nada.mp4: No such file or directory", 0},
  };
  const auto path = writeFile("clip.mp4", "some video bytes");
  const auto empty = writeFile("empty.mp4", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();
    for (const auto& [route, reply] : c.routes) {
      // Splits at the first space: "PUT /put/k" gives the method "PUT" and the path "/put/k".
      const auto space = route.find(' ');
      backend.on(route.substr(0, space), route.substr(space + 1), reply);
    }
    std::string message;
    switch (c.op) {
      case Op::File:
        message = failureOf(service->uploadWithProgress(path, nullptr));
        break;
      case Op::EmptyFile:
        message = failureOf(service->uploadWithProgress(empty, nullptr));
        break;
      case Op::MissingFile:
        message = failureOf(service->uploadWithProgress(dir.path() / "nada.mp4", nullptr));
        break;
      case Op::Bytes:
        message =
            failureOf(service->uploadBytesWithProgress("jpeg", "t.jpg", "image/jpeg", "thumbnails", nullptr, "image"));
        break;
    }
    // A trailing "..." means only the text before it must match the start of the message. The
    // length check keeps a bare "..." from matching everything.
    if (c.message.size() > 3 && c.message.ends_with("...")) {
      EXPECT_EQ(message.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(backend.requestCount(), c.requests);
  }
}

TEST_F(StorageServiceTest, ConnectionDroppedWhileAChunkIsSentGivesTheBrokenPipeMessage) {
  HangingUpServer server;
  app::AppSettings settings = app::AppSettings::current();
  // Only the chunk goes to the server that hangs up; the signature still comes from the normal
  // backend. The service is built again after the settings change, and the fixture's destructor
  // restores the defaults.
  settings.mediaUploadBaseUrl = server.baseUrl() + "/v1_1";
  app::AppSettings::replace(settings);
  service = std::make_unique<StorageService>(*auth, *api, clock);
  backend.on("GET", "/cloudinary/signature", Reply::json(200, mediaParams()));
  EXPECT_EQ(
      failureOf(service->uploadWithProgress(writeFile("clip.mp4", test::pseudoRandomBytes(kChunk)), nullptr), 30s),
      "Erro de conexão persistente (Broken pipe). Tentando usar upload segmentado, mas a conexão ainda falhou. "
      "Verifique sua rede.");
}

TEST_F(StorageServiceTest, ChunkWithoutAReplyFailsAfterFiveMinutes) {
  signIn();
  backend.on("GET", "/cloudinary/signature", Reply::json(200, mediaParams()));
  backend.on("POST", "/v1_1/demo-cloud/video/upload", Reply::never());
  auto upload = service->uploadWithProgress(writeFile("clip.mp4", "video"), nullptr);
  // The chunk must have arrived before the clock moves, so that the time limit being tested is the
  // chunk's and not that of the signature request.
  ASSERT_TRUE(backend.waitForRequests(2));
  // The limit is 300 s of fake time: at 299 s the upload must still be pending, and one more
  // second ends it. The round trip gives an early timeout the chance to show before done() is
  // read.
  clock.advance(299s);
  backend.roundTrip();
  EXPECT_FALSE(upload.done());
  clock.advance(1s);
  try {
    // A wait that runs out here throws the test's own timeout error, which the handler below does
    // not catch, so it cannot be mistaken for the expected one.
    test::await(upload);
    ADD_FAILURE() << "no time limit";
  } catch (const http::Error& e) {
    EXPECT_EQ(e.kind(), http::Error::Kind::Timeout);
  }
}

TEST_F(StorageServiceTest, BytesUploadGoesToTheMediaServiceOrTheObjectStore) {
  signIn();
  const std::string jpeg = test::pseudoRandomBytes(70000);

  test::installUploadSampleData(backend, UploadTarget::MediaService);
  std::vector<double> progress;
  auto onProgress = [&](double fraction) { progress.push_back(fraction); };
  auto media =
      test::await(service->uploadBytesWithProgress(jpeg, "thumb.jpg", "image/jpeg", "thumbnails", onProgress, "image"));
  const auto signature = requestsTo("GET", "/cloudinary/signature");
  ASSERT_EQ(signature.size(), 1u);
  // The folder, resource type and content type arguments appear in this order, with the slash in
  // image/jpeg encoded as %2F.
  EXPECT_EQ(signature[0].query, "folder=thumbnails&resourceType=image&contentType=image%2Fjpeg");
  EXPECT_EQ(signature[0].header("x-api-key"), kTenantKey);
  const auto uploads = requestsTo("POST", "/v1_1/quorlen-demo/image/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(namesOf(uploads[0]),
            (std::vector<std::string>{"api_key", "timestamp", "signature", "folder", "type", "file"}));
  EXPECT_EQ(field(uploads[0], "folder"), "thumbnails");
  EXPECT_EQ(field(uploads[0], "type"), "private");
  // Bytes are posted whole in one request, so there is no range header, and progress is reported
  // just once, as 1.0.
  EXPECT_FALSE(uploads[0].header("Content-Range"));
  EXPECT_EQ(uploads[0].parts.back().fileName, "thumb.jpg");
  EXPECT_EQ(uploads[0].parts.back().contentType, "application/octet-stream");
  EXPECT_TRUE(fetch(media.at("url")) == jpeg);
  EXPECT_EQ(media.at("public_id").rfind("thumbnails/", 0), 0u);
  EXPECT_EQ(progress, std::vector<double>{1.0});

  backend.reset();
  test::installUploadSampleData(backend, UploadTarget::ObjectStore);
  // The callback writes to this vector by reference and is used again below, so the first upload's
  // value has to go.
  progress.clear();
  auto stored =
      test::await(service->uploadBytesWithProgress(jpeg, "item.mp4", "video/mp4", "videos", onProgress, "video"));
  EXPECT_EQ(requestsTo("GET", "/cloudinary/signature").at(0).query,
            "folder=videos&resourceType=video&contentType=video%2Fmp4");
  const auto puts = requestsTo("PUT", "/object-store/");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("Content-Type"), "video/mp4");
  EXPECT_EQ(puts[0].header("Content-Length"), std::to_string(jpeg.size()));
  EXPECT_TRUE(fetch(stored.at("url")) == jpeg);
  EXPECT_EQ(progress, std::vector<double>{1.0});
}

TEST_F(StorageServiceTest, UnsignedImageUploadsSendPresetFolderAndFileInOrder) {
  // The uploaded name ends in the clock's time in milliseconds. The fake clock is not advanced in
  // this test, so the name can be worked out beforehand.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
  const std::string picture = test::pseudoRandomBytes(5000);
  test::installUploadSampleData(backend);
  struct Case {
    const char* file;
    bool product;
    std::string expectedName;
    std::string folder;
  };
  // The extension is dropped and the rest cleaned, so "Foto do Perfil.PNG" becomes foto-do-perfil.
  // Nothing of "@@@.png" survives, which leaves the two underscores of "prod__" side by side.
  const std::vector<Case> cases = {
      {"Foto do Perfil.PNG", false, "avatar_foto-do-perfil_" + std::to_string(milliseconds), "avatars"},
      {"@@@.png", true, "prod__" + std::to_string(milliseconds), "products"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    backend.reset();
    test::installUploadSampleData(backend);
    const auto path = writeFile(c.file, picture);
    // Neither call is preceded by a sign-in, since these uploads rely on the preset; the check
    // below confirms that no Authorization header is sent.
    auto url = test::await(c.product ? service->uploadProductImage(path) : service->uploadProfilePicture(path));
    ASSERT_TRUE(url) << logs.joined();
    const auto uploads = requestsTo("POST", "/v1_1/unsigned-cloud/image/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(namesOf(uploads[0]), (std::vector<std::string>{"upload_preset", "folder", "file"}));
    EXPECT_EQ(field(uploads[0], "upload_preset"), "demo_preset");
    EXPECT_EQ(field(uploads[0], "folder"), c.folder);
    EXPECT_EQ(uploads[0].parts.back().fileName, c.expectedName);
    EXPECT_FALSE(uploads[0].header("Authorization"));
    EXPECT_TRUE(fetch(*url) == picture);
  }

  // Failures are logged and give none.
  backend.on("POST", "/v1_1/unsigned-cloud/image/upload",
             Reply::json(400, {{"error", {{"message", "Upload preset not found"}}}}));
  // These two methods do not throw to the caller: a refused upload and an unreadable file both
  // give an empty optional, and the reason is found only in the log.
  EXPECT_EQ(test::await(service->uploadProfilePicture(writeFile("a.png", "x"))), std::nullopt);
  EXPECT_TRUE(logs.contains(
      R"(Cloudinary upload error: Cloudinary upload failed (400): {"error":{"message":"Upload preset not found"}})"))
      << logs.joined();
  EXPECT_EQ(test::await(service->uploadProductImage(dir.path() / "gone.png")), std::nullopt);
  EXPECT_TRUE(logs.contains("Cloudinary product upload error: Cannot read upload file")) << logs.joined();
}

TEST(StorageServiceFilenames, SanitizeFilenameKeepsLowerCaseLettersDigitsAndSingleDashes) {
  // Only the last extension goes, so archive.tar.gz keeps "archive-tar", and ".hidden" is all
  // extension and becomes empty. Accented letters lose their accents, each run of other characters
  // becomes one dash, and dashes at the ends are trimmed. Bytes that are not valid UTF-8 vanish,
  // and 300 letters are cut to 254.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ação Legal.MP4", "acao-legal"},
      {"archive.tar.gz", "archive-tar"},
      {"Ñandú ÇÉU ïô.jpeg", "nandu-ceu-io"},
      {"ÀÁÂÃÄ èëÌÎÒÕÖ ùûü", "aaaaa-eeiiooo-uuu"},
      {"--Olá__Mundo!!--.png", "ola-mundo"},
      {"São Paulo 😀 vídeo", "sao-paulo-video"},
      {"@@@.png", ""},
      {".hidden", ""},
      {"relatório 2024 (final)", "relatorio-2024-final"},
      {std::string("caf\xff\xfe.jpg"), "caf"},
      {std::string(300, 'a') + ".png", std::string(254, 'a')},
  };
  for (const auto& [name, cleaned] : cases) EXPECT_EQ(StorageService::sanitizeFilename(name), cleaned) << name;
}

TEST(CancellationTokenTest, CancelSetsTheFlagBeforeRunningOnCancelAndNeverThrows) {
  CancellationToken token;
  // No onCancel is set here, so cancelling must cope with an empty callback.
  token.cancel();
  EXPECT_TRUE(token.isCancelled());

  CancellationToken second;
  std::vector<bool> seen;
  // Records the flag as seen from inside the callback; true means it was set before the callback
  // ran. The second cancel runs the callback again, hence two entries, so a callback has to
  // tolerate repeated calls.
  second.onCancel = [&] { seen.push_back(second.isCancelled()); };
  second.cancel();
  second.cancel();
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));

  std::vector<std::string> reported;
  // An exception from onCancel goes to this hook instead of leaving cancel().
  async::setErrorHook([&](std::exception_ptr error, std::string_view) { reported.push_back(async::describe(error)); });
  CancellationToken throwing;
  throwing.onCancel = [] { throw std::runtime_error("closing failed"); };
  EXPECT_NO_THROW(throwing.cancel());
  // The hook is global and refers to a local vector, so it is removed before the ASSERT below,
  // which could leave the test early.
  async::resetErrorHook();
  EXPECT_TRUE(throwing.isCancelled());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("closing failed"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::services
