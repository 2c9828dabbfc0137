#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// Quiz questions read from a file the administrator imports. Each question
// is {"text", "options" (its first four), "correctIndex"}: nothing else of
// the file travels with it. The kind goes by the name's part after the last
// dot, case-sensitive: "json" (an array of question objects), "csv" (one
// question a line, fields split at ";", lines of fewer than six fields
// skipped, the sixth an integer) or anything else, plain text (non-blank
// lines in groups of six, an index that is not a number counting as 0, a
// short last group ignored).
class QuizImport {
 public:
  // Throws std::runtime_error with the reason to show when the bytes are
  // not UTF-8 (a leading BOM is dropped), a JSON file is not an array of
  // objects, a CSV index is not an integer, or a question's text is not a
  // text or it has fewer than four text options. Nothing is read then.
  static std::vector<nlohmann::ordered_json> parse(const std::string& fileName, std::string bytes);
};

}  // namespace quorlen::app
