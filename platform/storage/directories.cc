/*
 * Resolves the app's folders from GLib's user directories and reports failures as StorageError.
 * The documents, data and cache folders go through ensureDirectory, while the temporary folder is
 * returned as GLib gives it. privateDirectory is stricter: it also checks type and owner of a
 * directory that already exists and resets its mode.
 */
#include "platform/storage/directories.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/storage_error.h"

namespace quorlen::storage {
namespace {

std::filesystem::path ensureDirectory(const std::filesystem::path& path, int mode) {
  // An existing directory counts as success and keeps its mode; `mode` applies only to directories
  // created here, parents included.
  if (g_mkdir_with_parents(path.c_str(), mode) != 0) {
    throw StorageError("Cannot create directory " + path.string() + ": " + g_strerror(errno));
  }
  return path;
}

}  // namespace

std::filesystem::path Directories::documentsDirectory() {
  std::filesystem::path home = g_get_home_dir();
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // xdg-user-dirs points a disabled folder at $HOME itself; files do not
  // belong loose in the home directory.
  if (documents && *documents && std::filesystem::path(documents) != home) return ensureDirectory(documents, 0755);
  return ensureDirectory(home / "Documents", 0755);
}

std::filesystem::path Directories::temporaryDirectory() { return g_get_tmp_dir(); }

std::filesystem::path Directories::applicationDataDirectory() {
  return ensureDirectory(std::filesystem::path(g_get_user_data_dir()) / kApplicationId, 0700);
}

std::filesystem::path Directories::applicationCacheDirectory() {
  return ensureDirectory(std::filesystem::path(g_get_user_cache_dir()) / kApplicationId, 0700);
}

std::filesystem::path Directories::privateDirectory(const std::filesystem::path& path) {
  auto refuse = [&](const std::string& why) -> StorageError {
    return StorageError("Refusing private directory " + path.string() + ": " + why);
  };
  if (path.has_parent_path()) ensureDirectory(path.parent_path(), 0700);
  // EEXIST is let through because an existing entry is judged by the checks below.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw refuse(g_strerror(errno));

  // Checked on the opened descriptor, so the path cannot be swapped for a
  // symlink between the check and the chmod.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved because lstat may overwrite errno. The link test comes first, since opening a link
    // with these flags can also report ENOTDIR.
    int error = errno;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) throw refuse("it is a symbolic link");
    if (error == ENOTDIR) throw refuse("it is not a directory");
    throw refuse(g_strerror(error));
  }
  struct stat st {};
  // Collected rather than thrown at once, so the descriptor is closed on every path. A mode of
  // 0755 or 02700 is reset to 0700.
  std::string problem;
  if (fstat(fd, &st) != 0) {
    problem = g_strerror(errno);
  } else if (st.st_uid != geteuid()) {
    problem = "it belongs to another user";
  } else if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    problem = std::string("cannot restrict its permissions: ") + g_strerror(errno);
  }
  close(fd);
  if (!problem.empty()) throw refuse(problem);
  return path;
}

}  // namespace quorlen::storage
