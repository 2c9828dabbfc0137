#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

namespace quorlen::services {

// One stored video being written: the IV, then AES-256-CBC with PKCS#7
// padding of everything appended, into a temporary file beside the target
// (0600, created exclusively) that commit() renames over it. Until then an
// earlier file of the target stays as it was; a file never committed is
// removed. Blocking: use it from a worker thread, one call at a time.
class OfflineEncryptingFile {
 public:
  static constexpr std::size_t kIvSize = 16;
  static constexpr std::size_t kKeySize = 32;

  // Throws on a key or IV of the wrong size and when the file cannot be made.
  OfflineEncryptingFile(std::filesystem::path target, std::string key, std::string iv);
  ~OfflineEncryptingFile();
  OfflineEncryptingFile(const OfflineEncryptingFile&) = delete;
  OfflineEncryptingFile& operator=(const OfflineEncryptingFile&) = delete;

  void append(std::string_view plain);
  // Writes the last block and replaces the target. The file's size, IV included.
  std::uint64_t commit();

 private:
  void writeOut(const unsigned char* data, std::size_t size);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool committed_ = false;
  std::uint64_t written_ = 0;
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context_;
  std::vector<unsigned char> out_;
};

}  // namespace quorlen::services
