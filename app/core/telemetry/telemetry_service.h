#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/async/clock.h"
#include "platform/async/task.h"

namespace quorlen::storage {
class PreferencesStore;
}

namespace quorlen::app {

// Reports client-side problems to the backend: GLib/GTK warnings and
// criticals, exceptions that escape detached tasks and main-loop callbacks,
// and the feed player's playback quality.
//
// One process-wide instance, used from the main loop. Reports are
// fire-and-forget: each is its own POST (a fresh client, 3-second limit) in a
// detached task; the record calls return at once, and a report that fails is
// dropped silently. Every text in a report goes through RedactedText.
class TelemetryService {
 public:
  static constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:3000";
  static constexpr std::chrono::milliseconds kReportTimeout{3000};
  // "library" of a report that names none.
  static constexpr std::string_view kDefaultLibrary = "gtk";
  // "context" of the reports made by the error hook of async tasks.
  static constexpr std::string_view kErrorHookContext = "async_error_hook";
  // "context" of the last report of a process that ends in std::terminate.
  static constexpr std::string_view kTerminateContext = "std_terminate";
  // How long that last report may hold up the end of the process.
  static constexpr std::chrono::milliseconds kLastReportTimeout{1000};
  // Past this many unfinished reports (a backend that never answers and a
  // flood of warnings), new ones are dropped instead of opening more sockets.
  static constexpr std::size_t kMaxReportsInFlight = 64;

  static TelemetryService& instance();

  TelemetryService(const TelemetryService&) = delete;
  TelemetryService& operator=(const TelemetryService&) = delete;

  // A non-empty address becomes the base address, also on a later call. The
  // first call installs the hooks: a GLib log writer (GLib allows one per
  // process, so it stays for good; lines still reach the console as GLib
  // prints them), the async error hook and a std::terminate handler that
  // sends its report before the process ends (recordFatalError), then hands
  // over to the handler it replaced.
  void initialize(std::optional<std::string> baseUrl);

  void recordClientError(std::optional<std::string> context, std::string error, std::optional<std::string> stack,
                         std::optional<std::string> library = std::nullopt) noexcept;
  void recordPlayerQoE(std::int64_t rebufferingCount, std::int64_t rebufferingDurationMs, std::int64_t ttffMs,
                       std::string videoId, std::optional<std::string> codecError = std::nullopt) noexcept;
  // A client error sent at once, blocking for at most kLastReportTimeout on a
  // private connection: only for a process about to end, whose main loop
  // will never run again.
  void recordFatalError(std::string context, std::string error) noexcept;

  const std::string& baseUrl() const { return baseUrl_; }
  bool isInitialized() const { return initialized_; }
  std::size_t reportsInFlight() const { return inFlight_; }

  // Where "company_id" and "user_id" are read; without a store, or once it
  // is gone, both are "anonymous". Not kept alive from here: the store is
  // its owner's to close (the locator's reset saves and closes it), never
  // left open for the life of the process.
  void setPreferences(const std::shared_ptr<storage::PreferencesStore>& preferences) { preferences_ = preferences; }
  // Time limits and timestamps; the clock must outlive the reports.
  void setClock(async::Clock& clock) { clock_ = &clock; }

  // Local time, ISO 8601 without a zone: milliseconds, plus microseconds when
  // they are not zero ("2024-05-01T14:03:09.120" or "…09.120015").
  static std::string localTimestamp(std::chrono::system_clock::time_point time);

 private:
  TelemetryService() = default;

  std::string identity(std::string_view key) const;
  nlohmann::ordered_json clientErrorReport(std::optional<std::string> context, std::string error,
                                           std::optional<std::string> stack, std::optional<std::string> library) const;
  void send(std::string_view path, nlohmann::ordered_json report);
  static async::Task<void> post(TelemetryService* self, async::Clock* clock, std::string url,
                                nlohmann::ordered_json report);

  std::string baseUrl_{kDefaultBaseUrl};
  bool initialized_ = false;
  std::size_t inFlight_ = 0;
  std::weak_ptr<storage::PreferencesStore> preferences_;
  async::Clock* clock_ = &async::Clock::system();
};

}  // namespace quorlen::app
