/*
 * Copies the message into the prefixed what() text before moving it into the member, since bases
 * are built first.
 */
#include "app/core/services/service_exception.h"

namespace quorlen::services {

ServiceException::ServiceException(std::string message)
    : std::runtime_error("Exception: " + message), message_(std::move(message)) {}

}  // namespace quorlen::services
