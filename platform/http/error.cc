#include "platform/http/error.h"

namespace quorlen::http {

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
