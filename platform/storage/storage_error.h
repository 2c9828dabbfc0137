#pragma once

#include <stdexcept>

namespace quorlen::storage {

// A file the app keeps (preferences, private directories) cannot be read,
// parsed or written. The message names the file and the reason.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorlen::storage
