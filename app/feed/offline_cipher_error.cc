/*
 * Empties OpenSSL's error queue, oldest entry first, into the exception's text; the queue belongs
 * to the thread, so construct the error on the thread whose call failed.
 */
#include "app/feed/offline_cipher_error.h"

#include <openssl/err.h>

namespace quorlen::services {

OfflineCipherError::OfflineCipherError(const std::string& step) : std::runtime_error(describe(step)) {}

std::string OfflineCipherError::describe(const std::string& step) {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  // With nothing queued the step names the failure, as in "EVP_DecryptUpdate failed".
  return text.empty() ? step + " failed" : text;
}

}  // namespace quorlen::services
