/*
 * Turns KEY=VALUE text into a map held by one process-wide object. load() reads a whole file and
 * hands it to parse(), while reset() installs a ready map; both mark the object loaded, and get()
 * looks keys up in whatever was installed last.
 */
#include "app/core/dot_env.h"

#include <fstream>
#include <sstream>

#include "platform/text/text_trim.h"

namespace quorlen::app {

using text::trimBlanks;

DotEnv& DotEnv::instance() {
  static DotEnv env;
  return env;
}

std::map<std::string, std::string> DotEnv::parse(const std::string& text) {
  std::map<std::string, std::string> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trimBlanks(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("export ", 0) == 0) line = trimBlanks(line.substr(7));
    // Only the first '=' splits, so A=b=c gives b=c.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trimBlanks(line.substr(0, eq));
    std::string value = trimBlanks(line.substr(eq + 1));
    // The size check keeps a lone quote from matching itself. A quoted value is not cut at " #":
    // 'a #b' yields a #b, while the same text unquoted yields a.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    } else if (auto hash = value.find(" #"); hash != std::string::npos) {
      value = trimBlanks(value.substr(0, hash));
    }
    if (!key.empty()) entries[key] = value;
  }
  return entries;
}

void DotEnv::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EnvFileNotFoundError("File not found: " + file.string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // Both checks throw before the assignment, so a failed load keeps the previous entries.
  if (trimBlanks(text).empty()) throw EmptyEnvFileError("The configuration file is empty: " + file.string());
  entries_ = parse(text);
  loaded_ = true;
}

std::optional<std::string> DotEnv::get(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void DotEnv::reset(std::map<std::string, std::string> entries) {
  entries_ = std::move(entries);
  loaded_ = true;
}

}  // namespace quorlen::app
