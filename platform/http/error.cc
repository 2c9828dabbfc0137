/*
 * Keeps one process-wide wording for requests that run out of time, guarded by a mutex, and turns
 * error kinds into fixed names.
 */
#include "platform/http/error.h"

#include <mutex>

namespace quorlen::http {

namespace {

// Written on the main loop, read by requests on any thread's loop.
std::mutex& timeoutTextMutex() {
  // A local static is built on first use, so a call made during static initialisation also works.
  static std::mutex mutex;
  return mutex;
}

std::string& timeoutTextValue() {
  static std::string text = "O servidor não respondeu a tempo.";
  return text;
}

}  // namespace

void setTimeoutText(std::string text) {
  std::lock_guard lock(timeoutTextMutex());
  timeoutTextValue() = std::move(text);
}

std::string timeoutText() {
  // The text is copied out under the lock; a reference would stay open to a concurrent
  // setTimeoutText().
  std::lock_guard lock(timeoutTextMutex());
  return timeoutTextValue();
}

const char* toString(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::Network:
      return "Network";
    case Error::Kind::Timeout:
      return "Timeout";
    case Error::Kind::Cancelled:
      return "Cancelled";
    case Error::Kind::TooLarge:
      return "TooLarge";
    case Error::Kind::File:
      return "File";
    case Error::Kind::InvalidRequest:
      return "InvalidRequest";
  }
  return "Unknown";
}

}  // namespace quorlen::http
