#pragma once

#include <sigc++/sigc++.h>

namespace quorlen::ui {

// Owns one listener registration; the listener is removed when the handle
// goes. Safe to outlive the notifier it came from.
class ListenerHandle {
 public:
  ListenerHandle() = default;
  explicit ListenerHandle(sigc::connection connection) : connection_(connection) {}
  ListenerHandle(ListenerHandle&& other) noexcept : connection_(other.connection_) { other.connection_ = {}; }
  ListenerHandle& operator=(ListenerHandle&& other) noexcept;
  ListenerHandle(const ListenerHandle&) = delete;
  ListenerHandle& operator=(const ListenerHandle&) = delete;
  ~ListenerHandle() { connection_.disconnect(); }

  void disconnect() { connection_.disconnect(); }
  bool connected() const { return connection_.connected(); }

 private:
  sigc::connection connection_;
};

inline ListenerHandle& ListenerHandle::operator=(ListenerHandle&& other) noexcept {
  if (this != &other) {
    connection_.disconnect();
    connection_ = other.connection_;
    other.connection_ = {};
  }
  return *this;
}

}  // namespace quorlen::ui
