/*
 * Turns an imported file's bytes into a list of quiz questions. The entry point drops a byte order
 * mark, checks the encoding, then hands the text to one of three readers chosen by the file name.
 * Each reader finds the text, four options and the index in its own way and builds the result
 * through the same helper, so callers see one shape. The first bad entry throws, and the questions
 * gathered before it are lost.
 */
#include "app/console_content/quiz_import.h"

#include <glib.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace quorlen::app {
namespace {

// Blanks include '\r', so the lines of a CRLF file lose it here after being cut at '\n'. Text made
// of blanks alone gives an empty string.
std::string quizImportTrim(std::string_view text) {
  const char* blanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Keeps empty pieces: "a;;b" gives three, a trailing separator adds an empty last one, and empty
// text gives one empty piece. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> quizImportSplit(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<long long> quizImportInteger(const std::string& text) {
  long long value = 0;
  const char* begin = text.data();
  // std::from_chars takes a leading '-' but not a '+', so the plus is stepped over first.
  if (!text.empty() && text[0] == '+') ++begin;
  const char* end = text.data() + text.size();
  if (begin == end) return std::nullopt;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be used up: "3a" stops before the end and gives nothing, as does a value
  // too large for long long.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

nlohmann::ordered_json quizImportQuestion(std::string text, std::vector<std::string> options, long long correct) {
  nlohmann::ordered_json question;
  question["text"] = std::move(text);
  question["options"] = std::move(options);
  question["correctIndex"] = correct;
  return question;
}

// Only what the editor shows: the text, the first four options, the index.
nlohmann::ordered_json quizImportFromObject(const nlohmann::json& entry, std::size_t number) {
  const std::string where = "pergunta " + std::to_string(number) + ": ";
  auto text = entry.find("text");
  if (text == entry.end() || !text->is_string()) throw std::runtime_error(where + "\"text\" não é um texto");
  auto options = entry.find("options");
  if (options == entry.end() || !options->is_array() || options->size() < 4) {
    throw std::runtime_error(where + "menos de quatro opções");
  }
  std::vector<std::string> four;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(*options)[i].is_string()) throw std::runtime_error(where + "opção que não é um texto");
    four.push_back((*options)[i].get<std::string>());
  }
  long long correct = 0;
  auto index = entry.find("correctIndex");
  // A missing or null index counts as 0, while 2.0 or "2" throws, since neither is held as an
  // integer.
  if (index != entry.end() && !index->is_null()) {
    if (!index->is_number_integer()) throw std::runtime_error(where + "\"correctIndex\" não é um inteiro");
    correct = index->get<long long>();
  }
  return quizImportQuestion(text->get<std::string>(), std::move(four), correct);
}

std::vector<nlohmann::ordered_json> quizImportJson(const std::string& text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) throw std::runtime_error("JSON inválido");
  if (!parsed.is_array()) throw std::runtime_error("o arquivo não é uma lista de perguntas");
  std::vector<nlohmann::ordered_json> questions;
  for (const auto& entry : parsed) {
    if (!entry.is_object()) throw std::runtime_error("a lista contém algo que não é uma pergunta");
    questions.push_back(quizImportFromObject(entry, questions.size() + 1));
  }
  return questions;
}

std::vector<nlohmann::ordered_json> quizImportCsv(const std::string& text) {
  std::vector<nlohmann::ordered_json> questions;
  for (std::string_view line : quizImportSplit(text, '\n')) {
    if (quizImportTrim(line).empty()) continue;
    std::vector<std::string_view> fields = quizImportSplit(line, ';');
    // Quotes have no special role, so a ';' inside them also splits. Fields after the sixth are
    // ignored.
    if (fields.size() < 6) continue;
    const std::string index = quizImportTrim(fields[5]);
    std::optional<long long> correct = quizImportInteger(index);
    if (!correct) throw std::runtime_error("índice inválido: \"" + index + "\"");
    std::vector<std::string> options;
    for (std::size_t i = 1; i <= 4; ++i) options.push_back(quizImportTrim(fields[i]));
    questions.push_back(quizImportQuestion(quizImportTrim(fields[0]), std::move(options), *correct));
  }
  return questions;
}

std::vector<nlohmann::ordered_json> quizImportText(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : quizImportSplit(text, '\n')) {
    std::string trimmed = quizImportTrim(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  std::vector<nlohmann::ordered_json> questions;
  // Blank lines are already gone, so they don't shift the groups. With 13 lines, groups start at 0
  // and 6 and the last line is left over. Within a group the first line is the text, the next four
  // the options and the sixth the index.
  for (std::size_t i = 0; i + 6 <= lines.size(); i += 6) {
    std::vector<std::string> options(lines.begin() + static_cast<long>(i) + 1,
                                     lines.begin() + static_cast<long>(i) + 5);
    questions.push_back(quizImportQuestion(lines[i], std::move(options), quizImportInteger(lines[i + 5]).value_or(0)));
  }
  return questions;
}

}  // namespace

std::vector<nlohmann::ordered_json> QuizImport::parse(const std::string& fileName, std::string bytes) {
  // Left in place, the mark would stick to the first question of a CSV or plain text file, as
  // trimming doesn't remove it.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    throw std::runtime_error("o arquivo não está em UTF-8");
  }
  const std::size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  if (extension == "json") return quizImportJson(bytes);
  if (extension == "csv") return quizImportCsv(bytes);
  return quizImportText(bytes);
}

}  // namespace quorlen::app
