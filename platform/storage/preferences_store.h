#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/task.h"
#include "platform/storage/storage_error.h"

namespace quorlen::storage {

// The app's key-value preferences: one JSON object in one file, read once at
// open and served from memory.
//
// A change is visible at once; saving happens off the UI loop (a worker
// thread replaces the file atomically, 0600). Rapid changes are coalesced and
// files land in change order. The task a setter returns finishes true once
// that change (or a later state) is on disk, false when saving failed
// (logged; the value stays in memory and the next change or flush() tries
// again). Values of types this API does not write (objects, null) survive
// untouched; a typed getter on a value of another type gives nullopt.
class PreferencesStore {
 public:
  // <XDG data dir>/com.example.quorlen/shared_preferences.json
  static std::filesystem::path defaultPath();

  // A missing file is an empty store (nothing is written until a change).
  // Throws StorageError, leaving the file as it is, when it cannot be read or
  // does not hold a JSON object.
  static std::unique_ptr<PreferencesStore> open(std::filesystem::path file = defaultPath());

  // Flushes pending changes.
  ~PreferencesStore();
  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

  const std::filesystem::path& path() const;

  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<std::int64_t> getInt(std::string_view key) const;
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const;
  bool containsKey(std::string_view key) const;
  // In stored order.
  std::vector<std::string> keys() const;

  // Throw StorageError at once, changing nothing, for text that is not UTF-8
  // or a double that is not finite (JSON cannot hold it).
  async::Task<bool> setString(std::string key, std::string value);
  async::Task<bool> setBool(std::string key, bool value);
  async::Task<bool> setInt(std::string key, std::int64_t value);
  async::Task<bool> setDouble(std::string key, double value);
  async::Task<bool> setStringList(std::string key, std::vector<std::string> values);
  async::Task<bool> remove(std::string key);
  async::Task<bool> clear();

  // Writes pending changes now, blocking (shutdown). False when saving failed.
  bool flush();

 private:
  struct Shared;
  class PersistAwaiter;

  explicit PreferencesStore(std::shared_ptr<Shared> shared);
  async::Task<bool> changed();
  async::Task<bool> unchanged();
  static async::Task<bool> persisted(std::shared_ptr<Shared> shared, std::uint64_t generation);

  std::shared_ptr<Shared> shared_;
};

}  // namespace quorlen::storage
