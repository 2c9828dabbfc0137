#pragma once

#include <stdexcept>

namespace quorlen::storage {

// The secure key store failed or did not answer ("Secure storage
// unavailable: …"). Never carries a stored value.
class SecureStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorlen::storage
