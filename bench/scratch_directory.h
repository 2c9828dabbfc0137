// A benchmark's scratch folder (preferences, sample clips), removed with all
// it holds when the program ends, early returns included.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <glib.h>

namespace quorlen::bench {

class ScratchDirectory {
 public:
  // `beforeRemoval` lets go of what may still write into the folder: a
  // preferences store saves what it holds when it is destroyed, and would
  // make the folder again after its removal.
  explicit ScratchDirectory(std::function<void()> beforeRemoval = {}) : beforeRemoval_(std::move(beforeRemoval)) {
    gchar* made = g_dir_make_tmp("quorlen-bench-XXXXXX", nullptr);
    if (!made) throw std::runtime_error("cannot create a scratch folder in the temporary directory");
    path_ = made;
    g_free(made);
  }

  ~ScratchDirectory() {
    if (beforeRemoval_) beforeRemoval_();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
  std::function<void()> beforeRemoval_;
};

}  // namespace quorlen::bench
