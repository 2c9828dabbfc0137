#pragma once

#include <string>

namespace quorlen::loading {

// A shared library that lies beside the library holding `anchor` (any of
// its functions), opened with dlopen on the first lookup rather than linked,
// so that start-up does not map what it pulls in. It is never unloaded:
// objects it made may live until exit. Look names up on the main thread
// only: a second thread opening it while the main one loads modules
// deadlocks on GModule's lock.
class SiblingLibrary {
 public:
  SiblingLibrary(const char* fileName, const void* anchor);
  SiblingLibrary(const SiblingLibrary&) = delete;
  SiblingLibrary& operator=(const SiblingLibrary&) = delete;

  // The named symbol, or nullptr with `failure()` saying why. Opens the
  // library on the first call; a failed open is not retried.
  void* find(const char* name);
  bool loaded() const { return handle_ != nullptr; }
  const std::string& failure() const { return failure_; }

 private:
  void open();

  const char* fileName_;
  const void* anchor_;
  bool attempted_ = false;
  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace quorlen::loading
