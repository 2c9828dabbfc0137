#pragma once

#include <sys/types.h>

#include <string>

namespace quorlen::test {

// An Xvfb of its own, for checks that must see every window of a display:
// nothing but the test's own programs draw on it.
class PrivateXServer {
 public:
  PrivateXServer();  // throws std::runtime_error when the server does not start
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":<number>", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace quorlen::test
