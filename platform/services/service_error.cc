/*
 * Builds the what() text before service and reason are moved into their members.
 */
#include "platform/services/service_error.h"

namespace quorlen::services {

ServiceError::ServiceError(std::string service, std::string reason)
    : std::runtime_error(service + ": " + reason), service_(std::move(service)), reason_(std::move(reason)) {}

}  // namespace quorlen::services
