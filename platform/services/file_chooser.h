#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/task.h"

namespace quorlen::services {

// One entry of the dialog's type list; a file matches when any pattern or
// MIME type matches.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;   // "*.csv"
  std::vector<std::string> mimeTypes;  // "text/csv"
};

struct OpenFileOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> initialDirectory;
};

struct SaveFileOptions {
  std::string title;
  std::string suggestedName;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> initialDirectory;
};

// Native open and save dialogs. Results are local paths; a cancelled dialog
// gives nullopt (or no paths). Build the options in a variable before the
// co_await: g++ 12 miscompiles braced temporaries inside co_await.
class FileChooser {
 public:
  virtual ~FileChooser() = default;

  virtual async::Task<std::optional<std::filesystem::path>> openFile(OpenFileOptions options) = 0;
  virtual async::Task<std::vector<std::filesystem::path>> openFiles(OpenFileOptions options) = 0;
  // The dialog asks before replacing an existing file.
  virtual async::Task<std::optional<std::filesystem::path>> saveFile(SaveFileOptions options) = 0;
};

}  // namespace quorlen::services
