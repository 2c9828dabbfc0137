/*
 * Decrypts a file block by block into a temporary file and renames that to the target once the
 * last block has been accepted. The IV is read from the head of the input first, and everything
 * after it goes through one cipher context in file order. The small helpers hide interrupted and
 * partial system calls and turn failures into exceptions, so the main method has a single clean-up
 * path for its temporary file.
 */
#include "app/feed/offline_decryptor.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/feed/offline_cipher_error.h"
#include "app/feed/offline_encrypting_file.h"

namespace quorlen::services {
namespace {

// Both buffers stay in the CPU's cache: with blocks of a megabyte every byte
// went to memory and back twice, at half the speed of the openssl command.
constexpr std::size_t kDecryptBlock = 64u << 10;

// Closes a descriptor on every way out.
class DecryptorFd {
 public:
  explicit DecryptorFd(int fd) : fd_(fd) {}
  ~DecryptorFd() {
    if (fd_ >= 0) close(fd_);
  }
  DecryptorFd(const DecryptorFd&) = delete;
  DecryptorFd& operator=(const DecryptorFd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over: the destructor then finds -1 and does not close it a second time.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

[[noreturn]] void failPlainCopy(const std::filesystem::path& file, const std::string& step, int error) {
  throw std::runtime_error("Cannot write " + file.string() + ": " + step + ": " + g_strerror(error));
}

// Returns 0 only at the end of the file. It may return less than asked for, and a read interrupted
// by a signal is tried again.
std::size_t readSome(int fd, unsigned char* data, std::size_t size, const std::filesystem::path& file) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw std::runtime_error("Cannot read " + file.string() + ": " + g_strerror(errno));
  }
}

// For input of a fixed length, where a short read must not pass for the end: a result below `size`
// means the file ended.
std::size_t readFull(int fd, unsigned char* data, std::size_t size, const std::filesystem::path& file) {
  std::size_t total = 0;
  while (total < size) {
    const std::size_t n = readSome(fd, data + total, size - total, file);
    if (n == 0) break;
    total += n;
  }
  return total;
}

void writeFull(int fd, const unsigned char* data, std::size_t size, const std::filesystem::path& file) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failPlainCopy(file, "write", errno);
    }
    // write() may take only a part, so the loop goes on with the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void OfflineDecryptor::decryptToFile(const std::filesystem::path& encrypted, const std::string& key,
                                     const std::filesystem::path& target) {
  // A stale copy must not outlive a failure.
  g_unlink(target.c_str());
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; that is
  // reported as "Cannot read", not as a missing file.
  DecryptorFd in(open(encrypted.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) {
    if (errno == ENOENT) throw std::runtime_error("Encrypted video file not found.");
    throw std::runtime_error("Cannot read " + encrypted.string() + ": " + g_strerror(errno));
  }
  // OpenSSL gets a bare pointer and reads 32 bytes from it whatever the string's length, so a
  // shorter key would be read past its end.
  if (key.size() != OfflineEncryptingFile::kKeySize) throw std::invalid_argument("wrong key size");
  unsigned char iv[OfflineEncryptingFile::kIvSize];
  // A file of 10 bytes, or an empty one, ends here. One of exactly 16 passes but has no cipher
  // block, and EVP_DecryptFinal_ex rejects it.
  if (readFull(in.get(), iv, sizeof iv, encrypted) < sizeof iv)
    throw std::runtime_error("Invalid encrypted file size.");

  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw OfflineCipherError("EVP_CIPHER_CTX_new");
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         iv) != 1) {
    throw OfflineCipherError("EVP_DecryptInit_ex");
  }

  // The same folder means the same file system, which rename() needs. For "temp_7.mp4" the pattern
  // is ".temp_7.mp4.XXXXXX", and g_mkstemp_full() writes the name it picked back into `temp`.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  DecryptorFd out(g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0600));
  if (out.get() < 0) failPlainCopy(target, "cannot create a temporary file", errno);
  try {
    std::vector<unsigned char> buffer(kDecryptBlock);
    // One call can give up to a block more than it was fed, because the context may still hold
    // bytes of the previous call.
    std::vector<unsigned char> plain(kDecryptBlock + EVP_MAX_BLOCK_LENGTH);
    for (;;) {
      // A short read does no harm here: the context keeps an incomplete block until the next bytes
      // arrive.
      const std::size_t n = readSome(in.get(), buffer.data(), buffer.size(), encrypted);
      if (n == 0) break;
      int produced = 0;
      if (EVP_DecryptUpdate(context.get(), plain.data(), &produced, buffer.data(), static_cast<int>(n)) != 1) {
        throw OfflineCipherError("EVP_DecryptUpdate");
      }
      writeFull(out.get(), plain.data(), static_cast<std::size_t>(produced), target);
    }
    int produced = 0;
    // Checks and strips the padding, and fails when the input is not a whole number of blocks. It
    // has to come before the rename, so that a file cut short never reaches the target.
    if (EVP_DecryptFinal_ex(context.get(), plain.data(), &produced) != 1)
      throw OfflineCipherError("EVP_DecryptFinal_ex");
    writeFull(out.get(), plain.data(), static_cast<std::size_t>(produced), target);
    // Closed by hand because a destructor could not report the error, and a delayed write failure
    // may only show up here.
    if (close(out.release()) != 0) failPlainCopy(target, "close", errno);
    if (std::rename(temp.c_str(), target.c_str()) != 0) failPlainCopy(target, "rename", errno);
  } catch (...) {
    g_unlink(temp.c_str());
    throw;
  }
}

}  // namespace quorlen::services
