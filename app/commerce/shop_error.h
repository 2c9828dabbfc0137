#pragma once

#include <stdexcept>
#include <string>

namespace quorlen::services {

// A failure of the shop's backend client. what() is the bare message
// ("Failed to place order", the backend's own "error"); printed() is the form
// the shop's screens show after their own prefix.
class ShopError : public std::runtime_error {
 public:
  explicit ShopError(const std::string& message) : std::runtime_error(message) {}

  std::string printed() const { return "Exception: " + std::string(what()); }
};

}  // namespace quorlen::services
