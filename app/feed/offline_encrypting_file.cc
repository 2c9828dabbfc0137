/*
 * Encrypts appended bytes into a hidden temporary file and puts it in the target's place at the
 * end. The constructor writes the IV, append() may follow any number of times, and one commit()
 * finishes; after that both methods throw std::logic_error. Whatever goes to disk passes through
 * writeOut(), which also keeps the size that commit() returns.
 */
#include "app/feed/offline_encrypting_file.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/feed/offline_cipher_error.h"

namespace quorlen::services {
namespace {

[[noreturn]] void failEncryptedFile(const std::filesystem::path& file, const std::string& step, int error) {
  throw std::runtime_error("Cannot write " + file.string() + ": " + step + ": " + g_strerror(error));
}

}  // namespace

OfflineEncryptingFile::OfflineEncryptingFile(std::filesystem::path target, std::string key, std::string iv)
    : target_(std::move(target)), context_(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free) {
  // Checked before the cipher sees the bare pointers, which carry no length, and before there is a
  // file to clean up.
  if (key.size() != kKeySize || iv.size() != kIvSize) throw std::invalid_argument("wrong key or IV size");
  if (!context_) throw OfflineCipherError("EVP_CIPHER_CTX_new");
  if (EVP_EncryptInit_ex(context_.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(iv.data())) != 1) {
    throw OfflineCipherError("EVP_EncryptInit_ex");
  }
  std::string temp = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
  // O_EXCL: never opens an existing file or a planted link.
  fd_ = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) failEncryptedFile(target_, "cannot create a temporary file", errno);
  temp_ = temp;
  try {
    writeOut(reinterpret_cast<const unsigned char*>(iv.data()), iv.size());
  } catch (...) {
    // A constructor that throws gets no destructor call, so the temporary file has to be closed
    // and removed here.
    close(fd_);
    fd_ = -1;
    g_unlink(temp_.c_str());
    throw;
  }
}

OfflineEncryptingFile::~OfflineEncryptingFile() {
  if (fd_ >= 0) close(fd_);
  // Also covers a commit() that failed after closing: fd_ is -1 by then, but the temporary file is
  // still there.
  if (!committed_ && !temp_.empty()) g_unlink(temp_.c_str());
}

void OfflineEncryptingFile::append(std::string_view plain) {
  if (committed_ || fd_ < 0) throw std::logic_error("the encrypted file is closed");
  // OpenSSL counts in int. Half of its maximum, 1073741823, leaves room for the extra block in the
  // output count, and a view of 3000000000 bytes takes three rounds.
  constexpr std::size_t kStep = std::numeric_limits<int>::max() / 2;
  while (!plain.empty()) {
    const std::size_t take = std::min(plain.size(), kStep);
    // Bytes held back from the last call can add a block to the output. Of 20 bytes appended
    // first, 16 come out and 4 wait in the context.
    out_.resize(take + EVP_MAX_BLOCK_LENGTH);
    int produced = 0;
    if (EVP_EncryptUpdate(context_.get(), out_.data(), &produced, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(take)) != 1) {
      throw OfflineCipherError("EVP_EncryptUpdate");
    }
    writeOut(out_.data(), static_cast<std::size_t>(produced));
    plain.remove_prefix(take);
  }
}

std::uint64_t OfflineEncryptingFile::commit() {
  if (committed_ || fd_ < 0) throw std::logic_error("the encrypted file is closed");
  out_.resize(EVP_MAX_BLOCK_LENGTH);
  int produced = 0;
  // Padding adds 1 to 16 bytes, so there is always a last block: 20 plain bytes become 32, and 48
  // with the IV.
  if (EVP_EncryptFinal_ex(context_.get(), out_.data(), &produced) != 1) throw OfflineCipherError("EVP_EncryptFinal_ex");
  writeOut(out_.data(), static_cast<std::size_t>(produced));
  const int closed = close(fd_);
  // Cleared before the result is looked at, since the destructor must not close the same number
  // again after a failure.
  fd_ = -1;
  if (closed != 0) failEncryptedFile(target_, "close", errno);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) failEncryptedFile(target_, "rename", errno);
  committed_ = true;
  return written_;
}

void OfflineEncryptingFile::writeOut(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failEncryptedFile(target_, "write", errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    // Counts what was really written, so a partial write() adds only its own part.
    written_ += static_cast<std::uint64_t>(n);
  }
}

}  // namespace quorlen::services
