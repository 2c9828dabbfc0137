#pragma once

#include <filesystem>
#include <string>

namespace quorlen::services {

// Turns a stored video back into its plain bytes, streaming through the
// cipher in bounded memory. Blocking: call it on a worker thread.
class OfflineDecryptor {
 public:
  // Writes the plain bytes of `encrypted` (IV, then AES-256-CBC with PKCS#7
  // padding under `key`) into a fresh 0600 file in the target's folder,
  // created exclusively, and renames it over `target` (a link planted there
  // is replaced, never followed). Throws "Encrypted video file not found.",
  // "Invalid encrypted file size." or the cipher's error; on any failure no
  // plain copy is left at `target`.
  static void decryptToFile(const std::filesystem::path& encrypted, const std::string& key,
                            const std::filesystem::path& target);
};

}  // namespace quorlen::services
