#pragma once

#include <stdexcept>
#include <string>

namespace quorlen::services {

// A platform service failed. what() reads "<service>: <reason>", ready for a
// log line; reason() alone suits a message to the user.
class ServiceError : public std::runtime_error {
 public:
  ServiceError(std::string service, std::string reason);

  const std::string& service() const noexcept { return service_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string service_;
  std::string reason_;
};

}  // namespace quorlen::services
