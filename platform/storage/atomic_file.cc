#include "platform/storage/atomic_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/storage_error.h"

namespace quorlen::storage {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& step, int error) {
  throw StorageError("Cannot save " + file.string() + ": " + step + ": " + g_strerror(error));
}

void writeAll(int fd, std::string_view content, const std::filesystem::path& file) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(file, "write", errno);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void AtomicFile::write(const std::filesystem::path& file, std::string_view content, mode_t mode) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) fail(file, "cannot create " + dir.string(), errno);

  // The temporary file must live in the same directory: rename() is only
  // atomic within one file system.
  std::string temp = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, static_cast<int>(mode));
  if (fd < 0) fail(file, "cannot create a temporary file", errno);
  try {
    if (fchmod(fd, mode) != 0) fail(file, "chmod", errno);
    writeAll(fd, content, file);
    // Without fsync a crash after the rename can leave an empty file.
    if (fsync(fd) != 0) fail(file, "fsync", errno);
    int closed = close(fd);
    fd = -1;
    if (closed != 0) fail(file, "close", errno);
    if (std::rename(temp.c_str(), file.c_str()) != 0) fail(file, "rename", errno);
  } catch (...) {
    int saved = errno;
    if (fd >= 0) close(fd);
    g_unlink(temp.c_str());
    errno = saved;
    throw;
  }
  // Makes the rename itself durable; a failure here leaves a complete file.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

}  // namespace quorlen::storage
