/*
 * Checks where the application, cache, temporary and documents directories come from, and that a
 * private directory ends up with mode 0700 or is refused with StorageError. Expected paths are
 * built from HOME, the XDG variables and GLib, so those variables must be set before the tests
 * run. They must also point at scratch folders, because the documents test deletes and rewrites
 * user-dirs.dirs.
 */
#include "platform/storage/directories.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/storage_error.h"
#include "tests/support/test_support.h"

namespace quorlen::storage {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// lstat describes a symbolic link itself, not its target. The mask keeps the setuid, setgid and
// sticky bits too, so a comparison with 0700 also fails if one of them is set.
unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(Directories, ApplicationDirectoriesAreCreatedPrivateUnderTheXdgDirectories) {
  const fs::path data = fs::path(g_getenv("XDG_DATA_HOME")) / "com.example.quorlen";
  const fs::path cache = fs::path(g_getenv("XDG_CACHE_HOME")) / "com.example.quorlen";
  EXPECT_EQ(Directories::applicationDataDirectory(), data);
  EXPECT_EQ(Directories::applicationCacheDirectory(), cache);
  EXPECT_EQ(modeOf(data), 0700u);
  EXPECT_EQ(modeOf(cache), 0700u);
  EXPECT_EQ(Directories::temporaryDirectory(), fs::path(g_get_tmp_dir()));
}

TEST(Directories, DocumentsFollowUserDirsElseHomeDocuments) {
  const fs::path home = g_getenv("HOME");
  const fs::path userDirs = fs::path(g_getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs";
  struct Case {
    const char* config;  // nullptr: no user-dirs.dirs
    fs::path expected;
  };
  const Case cases[] = {
      {nullptr, home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home / "Documents"},  // disabled by xdg-user-dirs
  };
  for (const auto& c : cases) {
    fs::remove(userDirs);
    if (c.config) std::ofstream(userDirs) << c.config;
    // GLib caches the user directories, so without this reload a later case could still get the
    // answer of an earlier one.
    g_reload_user_special_dirs_cache();
    EXPECT_EQ(Directories::documentsDirectory(), c.expected) << (c.config ? c.config : "none");
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

struct PrivateDirectoryTest : ::testing::Test {
  test::TempDir dir;
};

TEST_F(PrivateDirectoryTest, CreatesOrTightensAnOwnDirectory) {
  const fs::path fresh = dir.path() / "a" / "b" / "playback";
  EXPECT_EQ(Directories::privateDirectory(fresh), fresh);
  EXPECT_EQ(modeOf(fresh), 0700u);

  const fs::path loose = dir.path() / "loose";
  fs::create_directory(loose);
  // The mode given by create_directory depends on the umask; chmod makes the starting point 0755
  // for certain.
  chmod(loose.c_str(), 0755);
  Directories::privateDirectory(loose);
  EXPECT_EQ(modeOf(loose), 0700u);
}

TEST_F(PrivateDirectoryTest, RefusesWhatItCannotTrust) {
  const fs::path target = dir.path() / "target";
  fs::create_directory(target);
  chmod(target.c_str(), 0755);
  const fs::path link = dir.path() / "link";
  fs::create_directory_symlink(target, link);
  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "x";

  // The inner catch checks the message and rethrows, because EXPECT_THROW needs the exception to
  // leave the block.
  EXPECT_THROW(
      {
        try {
          Directories::privateDirectory(link);
        } catch (const StorageError& e) {
          EXPECT_THAT(e.what(), HasSubstr("symbolic link"));
          throw;
        }
      },
      StorageError);
  EXPECT_EQ(modeOf(target), 0755u);  // the symlink's target was left alone
  EXPECT_THROW(Directories::privateDirectory(file), StorageError);

  // Giving a directory to another owner needs privileges, so this case runs only as root.
  if (geteuid() == 0) {
    const fs::path foreign = dir.path() / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(Directories::privateDirectory(foreign), StorageError);
  }
}

}  // namespace
}  // namespace quorlen::storage
