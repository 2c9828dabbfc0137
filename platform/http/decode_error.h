#pragma once

#include <stdexcept>

namespace quorlen::http {

// A reply whose body cannot be read as text in its charset, or as JSON.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorlen::http
