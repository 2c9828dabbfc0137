/*
 * Turns GLib warnings, escaped async exceptions, std::terminate and playback figures into JSON
 * reports and POSTs them. The log writer and the async hook only fill a HookedError and queue it
 * for the main loop, whose idle callback enters recordClientError. From there send counts the
 * report and starts the detached post coroutine, which takes it off the count again when it ends.
 * The terminate path skips both queue and count and blocks in postNow. The thread-local
 * buildingReport flag links the record methods with the log writer, which stays quiet while it is
 * set.
 */
#include "app/core/telemetry/telemetry_service.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <glib.h>
#include <libsoup/soup.h>

#include "app/core/telemetry/redacted_text.h"
#include "platform/async/error_hook.h"
#include "platform/async/glib_ptr.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/log/log.h"
#include "platform/storage/preferences_store.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kClientErrorPath = "/api/telemetry/client-error";
constexpr std::string_view kPlayerQoEPath = "/api/telemetry/player-qoe";
constexpr std::string_view kAnonymous = "anonymous";

// Set while this thread builds or starts a report: a warning that the report
// itself causes (in libsoup, say) is printed but never reported, so a failing
// report cannot feed itself.
thread_local bool buildingReport = false;

class BuildingReport {
 public:
  // Keeps the earlier value, so that when scopes nest, the end of the inner one does not clear the
  // flag for the outer one.
  BuildingReport() : previous_(std::exchange(buildingReport, true)) {}
  ~BuildingReport() { buildingReport = previous_; }
  BuildingReport(const BuildingReport&) = delete;
  BuildingReport& operator=(const BuildingReport&) = delete;

 private:
  bool previous_;
};

// Owns copies of its strings, because GLib's log fields are valid only during the writer call
// while this is read later from the idle callback.
struct HookedError {
  std::optional<std::string> context;
  std::string error;
  std::optional<std::string> library;
};

// Runs once on the main loop. The strings are moved out, but the struct itself is still freed by
// freeHookedError, which GLib calls when the source is removed.
gboolean recordHookedError(gpointer data) {
  auto* hooked = static_cast<HookedError*>(data);
  TelemetryService::instance().recordClientError(std::move(hooked->context), std::move(hooked->error), std::nullopt,
                                                 std::move(hooked->library));
  return G_SOURCE_REMOVE;
}

void freeHookedError(gpointer data) { delete static_cast<HookedError*>(data); }

// Both hooks can fire on any thread, and the GLib writer inside GLib's own
// code: the report is started from the main loop's next idle instead.
void recordLater(HookedError hooked) noexcept {
  try {
    // The source takes ownership of the copy. A failed allocation drops the report, since nothing
    // may escape a noexcept function called from inside GLib.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, recordHookedError, new HookedError(std::move(hooked)), freeHookedError);
  } catch (...) {
  }
}

std::string fieldText(const GLogField& field) {
  if (!field.value) return {};
  const auto* text = static_cast<const char*>(field.value);
  // A negative length marks a nul-terminated string; otherwise the value is that many bytes and
  // need not end in a nul.
  return field.length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(field.length));
}

// Prints the line first, so console output does not depend on what follows. Warnings and criticals
// are then turned into a report, for example error "Gtk-CRITICAL: text" with context "some_func
// (file.c:12)". Exceptions are swallowed because they must not unwind through GLib's C code.
GLogWriterOutput writeLog(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  const GLogWriterOutput written = g_log_writer_default(flags, fields, count, nullptr);
  // The mask strips flag bits such as the fatal and recursion marks, which would make the
  // comparisons below fail.
  const int level = flags & G_LOG_LEVEL_MASK;
  if ((level != G_LOG_LEVEL_WARNING && level != G_LOG_LEVEL_CRITICAL) || buildingReport) return written;
  try {
    std::optional<std::string> domain, function, file, line;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
      const std::string_view key = fields[i].key;
      if (key == "MESSAGE") message = fieldText(fields[i]);
      if (key == "GLIB_DOMAIN") domain = fieldText(fields[i]);
      if (key == "CODE_FUNC") function = fieldText(fields[i]);
      if (key == "CODE_FILE") file = fieldText(fields[i]);
      if (key == "CODE_LINE") line = fieldText(fields[i]);
    }
    // An empty domain counts as none: the message gets no leading "-" and the report falls back to
    // the default library.
    if (domain && domain->empty()) domain.reset();

    HookedError hooked;
    hooked.error = (domain ? *domain + "-" : std::string()) +
                   (level == G_LOG_LEVEL_CRITICAL ? "CRITICAL: " : "WARNING: ") + message;
    if (function && !function->empty()) {
      hooked.context = *function;
      if (file && !file->empty()) *hooked.context += " (" + *file + (line ? ":" + *line : "") + ")";
    }
    hooked.library = domain;
    recordLater(std::move(hooked));
  } catch (...) {
  }
  return written;
}

void onUnhandledError(std::exception_ptr error, std::string_view) {
  HookedError hooked;
  hooked.context = std::string(TelemetryService::kErrorHookContext);
  hooked.error = async::describe(error);
  recordLater(std::move(hooked));
}

std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> terminating{false};

// The main loop never runs again after this: the report goes out now.
[[noreturn]] void onTerminate() noexcept {
  // Only the first entry reports. If reporting itself ends in std::terminate, the second entry
  // skips straight to the ending below instead of looping.
  if (!terminating.exchange(true)) {
    try {
      std::string error = "std::terminate called without an active exception";
      if (std::exception_ptr current = std::current_exception()) error = async::describe(current);
      // The runtime's own handler would print the exception's text as it is, secrets included.
      log::error("Fatal error: " + error);
      TelemetryService::instance().recordFatalError(std::string(TelemetryService::kTerminateContext), std::move(error));
    } catch (...) {
    }
  }
  if (previousTerminate && previousTerminate != __gnu_cxx::__verbose_terminate_handler) previousTerminate();
  // Reached when there was no earlier handler, when it was the runtime's own, or when it returned;
  // a terminate handler must not return.
  std::abort();
}

bool isHttpUrl(const std::string& url) {
  auto uri = glib::UriPtr::adopt(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  return scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host &&
         *host;
}

// One blocking POST on a session and context of its own (the main loop may be
// the one that failed), cut off by a watchdog thread after `limit` whatever
// stage it is in: resolving, connecting, sending or waiting for the reply.
void postNow(const std::string& url, const std::string& body, std::chrono::milliseconds limit) {
  if (!isHttpUrl(url)) return;
  auto context = glib::MainContextPtr::adopt(g_main_context_new());
  // Makes the private context this thread's default before the session is created, so the session
  // does not depend on the main one. It is popped only after the inner block has released the
  // session and message.
  g_main_context_push_thread_default(context.get());
  auto cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate covers spurious wake-ups and a request that finished before the wait began. A
    // false result means the limit passed with the request still open, so it is cancelled.
    if (!finished.wait_for(lock, limit, [&] { return done; })) g_cancellable_cancel(cancellable.get());
  });
  {
    // libsoup takes whole seconds and reads 0 as no timeout, hence rounding up with a minimum of
    // 1: 1500 ms gives 2499 / 1000 = 2. The watchdog keeps the exact limit.
    const guint seconds = static_cast<guint>(std::max<std::int64_t>(1, (limit.count() + 999) / 1000));
    auto session = glib::ObjectPtr<SoupSession>::adopt(
        soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr));
    auto message = glib::ObjectPtr<SoupMessage>::adopt(soup_message_new("POST", url.c_str()));
    if (message) {
      auto bytes = glib::BytesPtr::adopt(g_bytes_new(body.data(), body.size()));
      soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes.get());
      glib::ErrorPtr error;
      auto reply = glib::BytesPtr::adopt(
          soup_session_send_and_read(session.get(), message.get(), cancellable.get(), error.out()));
    }
  }
  {
    // Set under the mutex, so the change cannot fall between the watchdog's check and its sleep,
    // where the notification would be lost.
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  // The watchdog refers to locals of this function, so it must end before they do; destroying a
  // joinable thread would also call std::terminate.
  watchdog.join();
  g_main_context_pop_thread_default(context.get());
}

}  // namespace

TelemetryService& TelemetryService::instance() {
  // Never destroyed: hooks may fire during static teardown.
  static auto* service = new TelemetryService;
  return *service;
}

void TelemetryService::initialize(std::optional<std::string> baseUrl) {
  if (baseUrl && !baseUrl->empty()) baseUrl_ = std::move(*baseUrl);
  // Installing twice would make set_terminate return onTerminate itself as the previous handler,
  // and onTerminate would then call itself without end.
  if (initialized_) return;
  initialized_ = true;
  g_log_set_writer_func(writeLog, nullptr, nullptr);
  async::setErrorHook(onUnhandledError);
  previousTerminate = std::set_terminate(onTerminate);
  log::debug("🔭 [TelemetryService] Initialized client-side observability with API: " + baseUrl_);
}

void TelemetryService::recordClientError(std::optional<std::string> context, std::string error,
                                         std::optional<std::string> stack,
                                         std::optional<std::string> library) noexcept {
  // Declared outside the try block, so the flag covers building the report and starting its task,
  // and is restored on every way out.
  BuildingReport building;
  try {
    send(kClientErrorPath,
         clientErrorReport(std::move(context), std::move(error), std::move(stack), std::move(library)));
  } catch (...) {
  }
}

void TelemetryService::recordFatalError(std::string context, std::string error) noexcept {
  BuildingReport building;
  try {
    // The body is serialised here and sent without passing through send, so the limit on reports
    // in flight cannot drop this one.
    const std::string body = clientErrorReport(std::move(context), std::move(error), std::nullopt, std::nullopt).dump();
    postNow(baseUrl_ + std::string(kClientErrorPath), body, kLastReportTimeout);
  } catch (...) {
  }
}

// Both the normal and the fatal path use this, so their reports have the same fields. A missing
// stack becomes an empty string and a missing context "general_ui"; no field is left out.
Json TelemetryService::clientErrorReport(std::optional<std::string> context, std::string error,
                                         std::optional<std::string> stack, std::optional<std::string> library) const {
  Json report;
  report["error"] = RedactedText::of(error);
  report["stack"] = RedactedText::of(stack.value_or(""));
  report["context"] = RedactedText::of(context ? *context : "general_ui");
  report["library"] = RedactedText::of(library ? *library : kDefaultLibrary);
  report["platform"] = "linux";
  report["tenantId"] = identity("company_id");
  report["userId"] = identity("user_id");
  report["timestamp"] = localTimestamp(clock_->wallNow());
  return report;
}

void TelemetryService::recordPlayerQoE(std::int64_t rebufferingCount, std::int64_t rebufferingDurationMs,
                                       std::int64_t ttffMs, std::string videoId,
                                       std::optional<std::string> codecError) noexcept {
  BuildingReport building;
  try {
    Json report;
    report["videoId"] = RedactedText::of(videoId);
    report["ttffMs"] = ttffMs;
    report["rebufferingCount"] = rebufferingCount;
    report["rebufferingDurationMs"] = rebufferingDurationMs;
    // The key is always present, with null when there was no codec error.
    report["codecError"] = codecError ? Json(RedactedText::of(*codecError)) : Json(nullptr);
    report["platform"] = "linux";
    report["tenantId"] = identity("company_id");
    report["timestamp"] = localTimestamp(clock_->wallNow());
    send(kPlayerQoEPath, std::move(report));
  } catch (...) {
  }
}

std::string TelemetryService::identity(std::string_view key) const {
  std::optional<std::string> value;
  // The lock keeps the store alive for the length of the read. A stored empty string is returned
  // as it is; only a missing value gives "anonymous".
  if (auto preferences = preferences_.lock()) value = preferences->getString(key);
  return value ? RedactedText::of(*value) : std::string(kAnonymous);
}

// Counts the report before its task starts; the matching decrement is in post. The counter is a
// plain integer without a lock, so calls belong on the main loop's thread.
void TelemetryService::send(std::string_view path, Json report) {
  if (inFlight_ >= kMaxReportsInFlight) return;
  ++inFlight_;
  async::detach(post(this, clock_, baseUrl_ + std::string(path), std::move(report)));
}

// The parameters are taken by value because the coroutine outlives the call to send that created
// it. `self` stays valid because the one instance is never destroyed.
async::Task<void> TelemetryService::post(TelemetryService* self, async::Clock* clock, std::string url, Json report) {
  // Gives the slot back however the coroutine ends, also after an exception; a slot not returned
  // would lower the limit for the rest of the process.
  struct Done {
    TelemetryService* self;
    ~Done() { --self->inFlight_; }
  } done{self};
  try {
    http::Client client(*clock);
    http::Request request("POST", std::move(url));
    request.setJson(std::move(report));
    request.timeout = kReportTimeout;
    auto sending = client.send(std::move(request));
    co_await sending;
  } catch (...) {
    // Undeliverable reports are dropped without a word: telemetry must never
    // be the cause of more errors or log noise.
  }
}

std::string TelemetryService::localTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  // Rounds down rather than towards zero, so the fraction is never negative: one microsecond
  // before the epoch gives second -1 and fraction 999999.
  const auto whole = floor<seconds>(sinceEpoch);
  const auto fraction = (sinceEpoch - whole).count();
  const std::time_t seconds = static_cast<std::time_t>(whole.count());
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char subsecond[16];
  // A whole number of milliseconds gets three digits, anything else six: 5000 µs gives ".005" and
  // 5001 µs gives ".005001".
  if (fraction % 1000 == 0) {
    std::snprintf(subsecond, sizeof subsecond, ".%03d", static_cast<int>(fraction / 1000));
  } else {
    std::snprintf(subsecond, sizeof subsecond, ".%06d", static_cast<int>(fraction));
  }
  return std::string(date) + subsecond;
}

}  // namespace quorlen::app
