#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorlen::app {

class EnvFileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EmptyEnvFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide configuration map read from the ".env" asset: one
// KEY=VALUE per line; blank lines and "#" comments are skipped, an
// "export " prefix and matching quotes around a value are dropped.
class DotEnv {
 public:
  static DotEnv& instance();

  // Replaces the map with the file's entries.
  void load(const std::filesystem::path& file);
  // Parses text alone (no file access), for loading from other sources.
  static std::map<std::string, std::string> parse(const std::string& text);

  std::optional<std::string> get(const std::string& key) const;
  bool isLoaded() const { return loaded_; }
  // For tests: set the map directly.
  void reset(std::map<std::string, std::string> entries);

 private:
  std::map<std::string, std::string> entries_;
  bool loaded_ = false;
};

}  // namespace quorlen::app
