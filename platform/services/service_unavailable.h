#pragma once

#include "platform/services/service_error.h"

namespace quorlen::services {

// The service cannot work on this machine or session at all (no sound card,
// no session bus); retrying later may succeed, the caller should degrade.
class ServiceUnavailable : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

}  // namespace quorlen::services
