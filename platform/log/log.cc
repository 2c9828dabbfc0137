/*
 * Masks credentials in each message, then hands the result to the installed sink or, without one,
 * to a standard stream. Secrets and sink share one mutex. write() takes it in separate steps,
 * inside redact(), to copy the sink and around console output, and must not nest them, because
 * std::mutex is not recursive.
 */
#include "platform/log/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace quorlen::log {
namespace {

struct State {
  std::mutex mutex;
  std::set<std::string, std::less<>> secrets;
  Sink sink;
};

State& state() {
  static auto* s = new State;  // never destroyed: logging may run during static teardown
  return *s;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, so a secret such as "redacted" cannot match its
  // own replacement forever. `what` must not be empty, since an empty string matches everywhere.
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
}

// "Bearer <anything up to whitespace or quote>" is always a credential.
void redactBearer(std::string& text) {
  static constexpr std::string_view kBearer = "Bearer ";
  for (size_t pos = text.find(kBearer); pos != std::string::npos; pos = text.find(kBearer, pos + 1)) {
    size_t start = pos + kBearer.size();
    size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '"' && text[end] != '\'' && text[end] != '\n' &&
           text[end] != ',' && text[end] != '}') {
      ++end;
    }
    // "Bearer abc, next" becomes "Bearer [redacted], next": the delimiter stays.
    if (end > start) text.replace(start, end - start, kRedacted);
  }
}

}  // namespace

std::string redact(std::string_view text) {
  std::string out(text);
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The views point into the set's own strings, so the lock must be held until the last
    // replacement.
    std::vector<std::string_view> ordered(s.secrets.begin(), s.secrets.end());
    // Longer secrets first, so a secret that contains another is removed whole.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a.size() > b.size(); });
    for (auto secret : ordered) replaceAll(out, secret, kRedacted);
  }
  redactBearer(out);
  return out;
}

void addSecret(std::string_view value) {
  if (value.size() < 4) return;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.secrets.emplace(value);
}

void removeSecret(std::string_view value) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.secrets.find(value);
  if (it != s.secrets.end()) s.secrets.erase(it);
}

void setSink(Sink sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

void write(Level level, std::string_view message) {
  std::string line = redact(message);
  auto& s = state();
  // The sink is copied under the lock and called outside it, so it may call setSink() or
  // addSecret() without deadlocking.
  Sink sink;
  {
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  if (sink) {
    sink(level, line);
    return;
  }
  // Debug lines go to stdout like the product's debug prints; problems to stderr.
  FILE* stream = (level == Level::Debug || level == Level::Info) ? stdout : stderr;
  // Holding the lock over both writes keeps another thread's line from landing between the text
  // and its newline.
  std::lock_guard lock(s.mutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void debug(std::string_view message) { write(Level::Debug, message); }
void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }

}  // namespace quorlen::log
