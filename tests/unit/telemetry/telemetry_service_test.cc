#include "app/core/telemetry/telemetry_service.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/core/locator/service_locator.h"
#include "app/shell/setup_locator.h"
#include "platform/async/clock.h"
#include "platform/async/fake_clock.h"
#include "platform/log/log.h"
#include "platform/services/fake_desktop_notifier.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data_telemetry.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr std::string_view kClientErrorPath = "/api/telemetry/client-error";
constexpr std::string_view kPlayerQoEPath = "/api/telemetry/player-qoe";

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Points file descriptor 2 at a file, where GLib's default writer prints.
class StderrCapture {
 public:
  explicit StderrCapture(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { restore(); }

  std::string finish() {
    restore();
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

  std::filesystem::path file_;
  int saved_ = -1;
};

// Every test case runs in its own process, so each starts with a fresh
// process-wide service (default address, no hooks).
class TelemetryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::installTelemetrySampleData(backend);
    telemetry.setClock(clock());
  }
  void TearDown() override { telemetry.setPreferences(nullptr); }

  // Outlives every report, even one still in flight when the test ends.
  static async::FakeClock& clock() {
    static auto* fake = new async::FakeClock;
    return *fake;
  }

  std::vector<test::RecordedRequest> sentTo(const test::TestBackend& server, std::string_view path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& request : server.requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }
  std::vector<Json> reportsTo(std::string_view path) const {
    std::vector<Json> reports;
    for (const auto& request : sentTo(backend, path)) reports.push_back(request.json());
    return reports;
  }
  const Json* findReport(const std::vector<Json>& reports, const std::string& key, const Json& value) const {
    for (const auto& report : reports) {
      if (report.contains(key) && report[key] == value) return &report;
    }
    return nullptr;
  }
  bool settled() {
    return test::pumpUntil([&] { return telemetry.reportsInFlight() == 0; });
  }
  // Waits for `count` requests and then a little more, so that a duplicate
  // report would have arrived too.
  bool receivedExactly(const test::TestBackend& server, std::size_t count) {
    if (!server.waitForRequests(count)) return false;
    test::pumpFor(200ms);
    return settled() && server.requestCount() == count;
  }

  test::TestBackend backend;
  TelemetryService& telemetry = TelemetryService::instance();
};

TEST_F(TelemetryServiceTest, ClientErrorReportsCarryTheirKeysInOrder) {
  telemetry.initialize(backend.baseUrl());
  telemetry.recordClientError("while laying out the feed page", "Negative content width -12", "#0 FeedPage::layout",
                              "Gtk");
  telemetry.recordClientError(std::nullopt, "Something broke", std::nullopt);
  // Both calls return before anything is sent.
  EXPECT_EQ(telemetry.reportsInFlight(), 2u);
  ASSERT_TRUE(settled());

  auto requests = sentTo(backend, kClientErrorPath);
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_FALSE(request.header("x-api-key"));
  }

  const std::vector<std::string> order = {"error",    "stack",    "context", "library",
                                          "platform", "tenantId", "userId",  "timestamp"};
  const std::regex timestamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?)");
  auto reports = reportsTo(kClientErrorPath);
  const Json* full = findReport(reports, "error", "Negative content width -12");
  const Json* bare = findReport(reports, "error", "Something broke");
  ASSERT_TRUE(full && bare);
  for (const Json* report : {full, bare}) {
    EXPECT_EQ(keysOf(*report), order);
    for (const auto& item : report->items()) EXPECT_TRUE(item.value().is_string()) << item.key();
    EXPECT_TRUE(std::regex_match(report->at("timestamp").get<std::string>(), timestamp)) << report->at("timestamp");
    EXPECT_EQ(report->at("platform"), "linux");
    EXPECT_EQ(report->at("tenantId"), "anonymous");
    EXPECT_EQ(report->at("userId"), "anonymous");
  }
  EXPECT_EQ(full->at("stack"), "#0 FeedPage::layout");
  EXPECT_EQ(full->at("context"), "while laying out the feed page");
  EXPECT_EQ(full->at("library"), "Gtk");
  EXPECT_EQ(bare->at("stack"), "");
  EXPECT_EQ(bare->at("context"), "general_ui");
  EXPECT_EQ(bare->at("library"), "gtk");
}

TEST_F(TelemetryServiceTest, PlayerQualityReportsCarryTheirKeysInOrder) {
  telemetry.initialize(backend.baseUrl());
  telemetry.recordPlayerQoE(2, 1500, 840, "vid-42");
  telemetry.recordPlayerQoE(3, 2100, -1, "vid-42", "Failed to recognize file format.");
  ASSERT_TRUE(settled());

  auto reports = reportsTo(kPlayerQoEPath);
  ASSERT_EQ(reports.size(), 2u);
  const Json* started = findReport(reports, "ttffMs", 840);
  const Json* failed = findReport(reports, "ttffMs", -1);
  ASSERT_TRUE(started && failed);
  const std::vector<std::string> order = {"videoId",    "ttffMs",   "rebufferingCount", "rebufferingDurationMs",
                                          "codecError", "platform", "tenantId",         "timestamp"};
  for (const Json* report : {started, failed}) {
    EXPECT_EQ(keysOf(*report), order);
    EXPECT_EQ(report->at("videoId"), "vid-42");
    EXPECT_TRUE(report->at("ttffMs").is_number_integer());
    EXPECT_TRUE(report->at("rebufferingCount").is_number_integer());
    EXPECT_TRUE(report->at("rebufferingDurationMs").is_number_integer());
    EXPECT_EQ(report->at("platform"), "linux");
    EXPECT_EQ(report->at("tenantId"), "anonymous");
  }
  EXPECT_EQ(started->at("rebufferingCount"), 2);
  EXPECT_EQ(started->at("rebufferingDurationMs"), 1500);
  EXPECT_TRUE(started->at("codecError").is_null());
  EXPECT_EQ(failed->at("rebufferingCount"), 3);
  EXPECT_EQ(failed->at("codecError"), "Failed to recognize file format.");
}

TEST_F(TelemetryServiceTest, IdentityIsReadFromThePreferencesAtEachReport) {
  test::TempDir dir;
  std::shared_ptr<storage::PreferencesStore> preferences =
      storage::PreferencesStore::open(dir.path() / "preferences.json");
  telemetry.setPreferences(preferences);
  telemetry.initialize(backend.baseUrl());

  telemetry.recordClientError(std::nullopt, "before", std::nullopt);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(test::await(preferences->setString("company_id", "company-acme")));
  EXPECT_TRUE(test::await(preferences->setString("user_id", "b2b-user")));
  telemetry.recordClientError(std::nullopt, "after", std::nullopt);
  telemetry.recordPlayerQoE(0, 0, 120, "vid-1");
  ASSERT_TRUE(settled());

  auto errors = reportsTo(kClientErrorPath);
  const Json* before = findReport(errors, "error", "before");
  const Json* after = findReport(errors, "error", "after");
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->at("tenantId"), "anonymous");
  EXPECT_EQ(before->at("userId"), "anonymous");
  EXPECT_EQ(after->at("tenantId"), "company-acme");
  EXPECT_EQ(after->at("userId"), "b2b-user");
  auto quality = reportsTo(kPlayerQoEPath);
  ASSERT_EQ(quality.size(), 1u);
  EXPECT_EQ(quality[0].at("tenantId"), "company-acme");

  // The store stays its owner's: once closed it is neither kept open nor
  // read.
  std::weak_ptr<storage::PreferencesStore> closed = preferences;
  preferences.reset();
  EXPECT_TRUE(closed.expired());
  telemetry.recordClientError(std::nullopt, "closed", std::nullopt);
  ASSERT_TRUE(settled());
  auto later = reportsTo(kClientErrorPath);
  const Json* afterClosing = findReport(later, "error", "closed");
  ASSERT_TRUE(afterClosing);
  EXPECT_EQ(afterClosing->at("tenantId"), "anonymous");
  EXPECT_EQ(afterClosing->at("userId"), "anonymous");
}

void writeIdentity(const std::filesystem::path& file) {
  std::ofstream(file) << R"({"company_id": "company-acme", "user_id": "b2b-user"})";
}

TEST_F(TelemetryServiceTest, StartUpGivesTelemetryTheStoredIdentity) {
  test::TempDir dir;
  LocatorOptions options;
  options.secureStore = std::make_shared<storage::MemorySecureStore>(clock());
  options.clock = &clock();
  options.preferencesFile = dir.path() / "preferences.json";
  options.desktopNotifier = std::make_shared<services::FakeDesktopNotifier>();
  writeIdentity(options.preferencesFile);
  setupLocator(options);
  telemetry.initialize(backend.baseUrl());

  telemetry.recordClientError(std::nullopt, "Something broke", std::nullopt);
  ASSERT_TRUE(settled());
  auto reports = reportsTo(kClientErrorPath);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].at("tenantId"), "company-acme");
  EXPECT_EQ(reports[0].at("userId"), "b2b-user");
  sl().reset();
}

// Runs the program that ends in std::terminate against `baseUrl`; true once
// it has ended, with its wait status in `status`.
class TerminatingChild {
 public:
  TerminatingChild(const std::string& baseUrl, const std::filesystem::path& preferences) {
    std::string program = QUORLEN_TERMINATE_CHILD;
    std::string file = preferences.string();
    char* argv[] = {program.data(), const_cast<char*>(baseUrl.c_str()), file.data(), nullptr};
    GError* error = nullptr;
    int errorFd = -1;
    started_ = g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                        GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                                        nullptr, &pid_, nullptr, nullptr, &errorFd, &error);
    if (started_) {
      // Read on a thread of its own so a full pipe never stalls the child.
      reader_ = std::thread([this, errorFd] {
        char buffer[4096];
        for (ssize_t n; (n = read(errorFd, buffer, sizeof buffer)) > 0;) stderr_.append(buffer, std::size_t(n));
        close(errorFd);
      });
    }
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    watch_ = g_child_watch_add(
        pid_,
        +[](GPid pid, gint status, gpointer data) {
          auto* self = static_cast<TerminatingChild*>(data);
          self->status_ = status;
          self->ended_ = true;
          self->watch_ = 0;
          g_spawn_close_pid(pid);
        },
        this);
  }
  ~TerminatingChild() {
    if (watch_) g_source_remove(watch_);
    if (reader_.joinable()) reader_.join();
  }

  bool waitForEnd() {
    bool ended = started_ && test::pumpUntil([this] { return ended_; }, std::chrono::seconds(120));
    if (ended && reader_.joinable()) reader_.join();
    return ended;
  }
  // What the child wrote to stderr; complete once waitForEnd() returned true.
  const std::string& errorOutput() const { return stderr_; }
  bool endedByAbort() const { return ended_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGABRT; }

 private:
  bool started_ = false;
  GPid pid_ = 0;
  guint watch_ = 0;
  bool ended_ = false;
  int status_ = 0;
  std::thread reader_;
  std::string stderr_;
};

TEST_F(TelemetryServiceTest, AProcessEndingInTerminateSendsItsLastReportBeforeItEnds) {
  test::TempDir dir;
  writeIdentity(dir.path() / "preferences.json");

  TerminatingChild child(backend.baseUrl(), dir.path() / "preferences.json");
  ASSERT_TRUE(child.waitForEnd());
  EXPECT_TRUE(child.endedByAbort());

  // Sent and answered before the process ended: nothing more to wait for.
  auto requests = sentTo(backend, kClientErrorPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  for (const char* secret : {"eyJhbGciOi", "7f3a9c"}) {
    EXPECT_EQ(requests[0].body.find(secret), std::string::npos) << requests[0].body;
    // Nor in the last words on stderr, where the runtime would print the exception's text as it is.
    EXPECT_EQ(child.errorOutput().find(secret), std::string::npos) << child.errorOutput();
  }
  EXPECT_NE(child.errorOutput().find("Session refresh failed: Bearer [redacted]"), std::string::npos)
      << child.errorOutput();
  const Json report = requests[0].json();
  EXPECT_EQ(report.at("error"), "std::runtime_error: Session refresh failed: Bearer [redacted] with key [redacted]");
  EXPECT_EQ(report.at("context"), TelemetryService::kTerminateContext);
  EXPECT_EQ(report.at("tenantId"), "company-acme");
  EXPECT_EQ(report.at("userId"), "b2b-user");
  EXPECT_EQ(report.at("platform"), "linux");
}

TEST_F(TelemetryServiceTest, ABackendThatNeverAnswersHoldsUpTheEndOnlyBriefly) {
  backend.on("POST", std::string(kClientErrorPath), test::Reply::never());
  test::TempDir dir;
  writeIdentity(dir.path() / "preferences.json");

  TerminatingChild child(backend.baseUrl(), dir.path() / "preferences.json");
  ASSERT_TRUE(backend.waitForRequests(1, std::chrono::seconds(120)));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(child.waitForEnd());
  EXPECT_TRUE(child.endedByAbort());
  // About the one-second limit; the margin only tells a bounded wait from a
  // hang on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, TelemetryService::kLastReportTimeout + std::chrono::seconds(9));
}

async::Task<void> failAfterATurn(std::string message) {
  co_await async::yieldToLoop();
  throw std::runtime_error(message);
}

TEST_F(TelemetryServiceTest, ASecondInitializeMovesTheAddressWithoutDoublingTheHooks) {
  EXPECT_EQ(telemetry.baseUrl(), TelemetryService::kDefaultBaseUrl);
  test::TestBackend first;
  test::installTelemetrySampleData(first);
  test::LogCapture logs;

  telemetry.initialize(first.baseUrl());
  telemetry.initialize("");
  EXPECT_EQ(telemetry.baseUrl(), first.baseUrl());
  telemetry.initialize(backend.baseUrl());
  EXPECT_EQ(telemetry.baseUrl(), backend.baseUrl());

  g_log("Gtk", G_LOG_LEVEL_WARNING, "Allocating size to GtkBox without calling get_preferred_width");
  async::detach(failAfterATurn("lost the feed"));
  ASSERT_TRUE(receivedExactly(backend, 2));
  EXPECT_EQ(first.requestCount(), 0u);

  const std::string line = "🔭 [TelemetryService] Initialized client-side observability with API: " + first.baseUrl();
  EXPECT_EQ(logs.lines(), std::vector<std::string>{line});
}

TEST_F(TelemetryServiceTest, GLibWarningsAndCriticalsAreReportedAndStillPrinted) {
  telemetry.initialize(backend.baseUrl());
  test::TempDir dir;
  StderrCapture console(dir.path() / "stderr.txt");

  g_log("Gtk", G_LOG_LEVEL_WARNING, "Negative content width %d", -12);
  const GLogField critical[] = {
      {"GLIB_DOMAIN", "GLib-GIO", -1},      {"PRIORITY", "3", -1},
      {"CODE_FILE", "../gio/gfile.c", -1},  {"CODE_LINE", "1234", -1},
      {"CODE_FUNC", "g_file_get_path", -1}, {"MESSAGE", "assertion 'G_IS_FILE (file)' failed", -1},
  };
  g_log_structured_array(G_LOG_LEVEL_CRITICAL, critical, G_N_ELEMENTS(critical));
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "Only a message");
  // GLib writes from any thread; the report is still sent from the main loop.
  std::thread([] { g_log(nullptr, G_LOG_LEVEL_WARNING, "Warning from a worker"); }).join();
  const std::string printed = console.finish();

  for (const char* text : {"Gtk-WARNING", "Negative content width -12", "GLib-GIO-CRITICAL",
                           "assertion 'G_IS_FILE (file)' failed", "Only a message", "Warning from a worker"}) {
    EXPECT_NE(printed.find(text), std::string::npos) << text << " not in:\n" << printed;
  }

  ASSERT_TRUE(receivedExactly(backend, 3));
  struct Expected {
    std::string error, context, library;
  };
  const Expected expected[] = {
      {"Gtk-WARNING: Negative content width -12", "general_ui", "Gtk"},
      {"GLib-GIO-CRITICAL: assertion 'G_IS_FILE (file)' failed", "g_file_get_path (../gio/gfile.c:1234)", "GLib-GIO"},
      {"WARNING: Warning from a worker", "general_ui", "gtk"},
  };
  auto reports = reportsTo(kClientErrorPath);
  for (const auto& e : expected) {
    const Json* report = findReport(reports, "error", e.error);
    ASSERT_TRUE(report) << e.error;
    EXPECT_EQ(report->at("context"), e.context);
    EXPECT_EQ(report->at("library"), e.library);
    EXPECT_EQ(report->at("stack"), "");
  }
}

TEST_F(TelemetryServiceTest, ErrorsEscapingTasksAndCallbacksAreReportedOnce) {
  telemetry.initialize(backend.baseUrl());
  test::LogCapture logs;

  async::detach(failAfterATurn("lost the feed"));
  g_idle_add(
      [](gpointer) -> gboolean {
        async::guardCallback("feed refresh", [] { throw std::logic_error("page index out of range"); });
        return G_SOURCE_REMOVE;
      },
      nullptr);
  ASSERT_TRUE(receivedExactly(backend, 2));

  auto reports = reportsTo(kClientErrorPath);
  for (const char* error : {"std::runtime_error: lost the feed", "std::logic_error: page index out of range"}) {
    const Json* report = findReport(reports, "error", error);
    ASSERT_TRUE(report) << error;
    EXPECT_EQ(report->at("context"), TelemetryService::kErrorHookContext);
    EXPECT_EQ(report->at("library"), "gtk");
    EXPECT_EQ(report->at("stack"), "");
  }
  // Handled by telemetry: the default hook's console line is not printed.
  EXPECT_TRUE(logs.lines().empty()) << logs.joined();
}

TEST_F(TelemetryServiceTest, NoCredentialReachesAReport) {
  log::addSecret("tenant-key-7f3a9c");
  telemetry.initialize(backend.baseUrl());
  const std::string presigned =
      "https://bucket.s3.amazonaws.com/videos/v1.mp4?X-Amz-Credential=AKIAEXAMPLE&X-Amz-Signature=deadbeef#t=3";
  struct Case {
    std::string text;
    std::string leaked;
    std::string kept;
  };
  const Case cases[] = {
      {"Discovery refused key tenant-key-7f3a9c", "7f3a9c", "Discovery refused key [redacted]"},
      {"Header Authorization: Bearer eyJhbGciOi.cGF5bG9hZA.c2ln rejected", "eyJhbGciOi",
       "Header Authorization: Bearer [redacted] rejected"},
      {"GET " + presigned + " failed", "X-Amz", "GET https://bucket.s3.amazonaws.com/videos/v1.mp4 failed"},
      {"Broken bytes \xff\xfe kept", "\xff", "Broken bytes \uFFFD\uFFFD kept"},
  };
  for (const auto& c : cases) {
    telemetry.recordClientError(c.text, c.text, c.text, c.text);
    telemetry.recordPlayerQoE(0, 0, -1, c.text, c.text);
  }
  g_log("Gtk", G_LOG_LEVEL_WARNING, "Could not load %s with key %s", presigned.c_str(), "tenant-key-7f3a9c");
  ASSERT_TRUE(receivedExactly(backend, 2 * std::size(cases) + 1));

  const auto requests = backend.requests();
  for (const auto& request : requests) {
    for (const auto& c : cases) EXPECT_EQ(request.body.find(c.leaked), std::string::npos) << request.body;
  }
  auto errors = reportsTo(kClientErrorPath);
  auto quality = reportsTo(kPlayerQoEPath);
  for (const auto& c : cases) {
    const Json* error = findReport(errors, "error", c.kept);
    ASSERT_TRUE(error) << c.kept;
    for (const char* key : {"stack", "context", "library"}) EXPECT_EQ(error->at(key), c.kept) << key;
    const Json* player = findReport(quality, "videoId", c.kept);
    ASSERT_TRUE(player) << c.kept;
    EXPECT_EQ(player->at("codecError"), c.kept);
  }
  EXPECT_TRUE(
      findReport(errors, "error",
                 "Gtk-WARNING: Could not load https://bucket.s3.amazonaws.com/videos/v1.mp4 with key [redacted]"));
}

TEST_F(TelemetryServiceTest, AnUnansweredReportEndsAfterThreeSeconds) {
  backend.on("POST", std::string(kClientErrorPath), test::Reply::never());
  backend.on("POST", std::string(kPlayerQoEPath), test::Reply::never());
  telemetry.initialize(backend.baseUrl());
  test::LogCapture logs;

  telemetry.recordClientError(std::nullopt, "Something broke", std::nullopt);
  telemetry.recordPlayerQoE(0, 0, 900, "vid-1");
  ASSERT_TRUE(backend.waitForRequests(2));
  clock().advance(2999ms);
  test::pumpFor(50ms);
  EXPECT_EQ(telemetry.reportsInFlight(), 2u);
  clock().advance(1ms);
  EXPECT_TRUE(test::pumpUntil([&] { return telemetry.reportsInFlight() == 0; }, 2s));
  EXPECT_TRUE(logs.lines().empty()) << logs.joined();
}

TEST_F(TelemetryServiceTest, UndeliverableReportsAreDroppedSilently) {
  std::string refused;
  {
    test::TestBackend closed;
    refused = closed.baseUrl();
  }
  backend.on("POST", std::string(kClientErrorPath), test::Reply::json(500, Json::object()));
  struct Case {
    std::string address;
    std::size_t requestsAtBackend;
  };
  const Case cases[] = {{refused, 0}, {"not an address", 0}, {"ftp://127.0.0.1", 0}, {backend.baseUrl(), 1}};
  test::LogCapture logs;
  for (const auto& c : cases) {
    telemetry.initialize(c.address);
    telemetry.recordClientError(std::nullopt, "Something broke", std::nullopt);
    ASSERT_TRUE(settled()) << c.address;
    test::pumpFor(100ms);
    // Nothing is retried and no failure turns into a report of its own.
    EXPECT_EQ(telemetry.reportsInFlight(), 0u) << c.address;
    EXPECT_EQ(backend.requestCount(), c.requestsAtBackend) << c.address;
  }
  // Only the start-up line.
  EXPECT_EQ(logs.lines().size(), 1u) << logs.joined();
}

// The one test on the real clock: the time limit is wired to it.
TEST_F(TelemetryServiceTest, AnUnreachableBackendCostsThreeSecondsOfRealTimeAndNeverBlocks) {
  telemetry.setClock(async::Clock::system());
  backend.on("POST", std::string(kClientErrorPath), test::Reply::never());
  telemetry.initialize(backend.baseUrl());
  int ticks = 0;
  auto ticker = async::Timer::periodic(async::Clock::system(), 100ms, [&] { ++ticks; });

  const auto start = std::chrono::steady_clock::now();
  telemetry.recordClientError(std::nullopt, "Something broke", std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  ASSERT_TRUE(test::pumpUntil([&] { return telemetry.reportsInFlight() == 0; }, 6s));
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_GE(elapsed, 2900ms);
  EXPECT_LT(elapsed, 4500ms);
  EXPECT_GE(ticks, 20);
}

TEST(TelemetryTimestamp, IsLocalTimeWithoutAZone) {
  struct Case {
    const char* zone;
    std::chrono::microseconds sinceEpoch;
    const char* expected;
  };
  const std::chrono::seconds at(1714572189);  // 2024-05-01 14:03:09 UTC
  const Case cases[] = {
      {"UTC", at + std::chrono::milliseconds(120), "2024-05-01T14:03:09.120"},
      {"UTC", at + std::chrono::microseconds(120015), "2024-05-01T14:03:09.120015"},
      {"UTC", at, "2024-05-01T14:03:09.000"},
      {"<-03>3", at + std::chrono::milliseconds(7), "2024-05-01T11:03:09.007"},
      {"<+0530>-5:30", at + std::chrono::microseconds(999999), "2024-05-01T19:33:09.999999"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(TelemetryService::localTimestamp(std::chrono::system_clock::time_point(c.sinceEpoch)), c.expected)
        << c.zone;
  }
}

}  // namespace
}  // namespace quorlen::app
