/*
 * Takes a picked file from raw bytes to the five values a preview line shows. `decode` checks the
 * bytes and yields text or an error message, `parse` turns that text into rows keyed by header
 * cell, and `previewOf` picks display values out of one row. The functions share no state, so the
 * caller carries each result to the next step and stops at the first error.
 */
#include "app/console/employee_csv_file.h"

#include <algorithm>
#include <initializer_list>

#include <glib.h>

#include "platform/text/text_trim.h"

namespace quorlen::app {

EmployeeCsvFile::Decoded EmployeeCsvFile::decode(std::string bytes) {
  Decoded out;
  std::size_t start = 0;
  // `begin` moves past the mark, so the mark doesn't count towards the column in an error message.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  const char* begin = bytes.data() + start;
  const char* end = nullptr;
  // With an explicit length g_utf8_validate also refuses NUL bytes.
  if (g_utf8_validate(begin, static_cast<gssize>(bytes.size() - start), &end)) {
    out.text = start ? bytes.substr(start) : std::move(bytes);
    return out;
  }
  // `end` now points at the first bad byte. For "a\nb" followed by byte 0xFF, one newline lies
  // before it, so the line is 2; one character precedes it on that line, so the column is 2.
  std::size_t line = 1;
  const char* lineStart = begin;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\n') {
      ++line;
      lineStart = p + 1;
    }
  }
  // Everything before `end` is valid, so counting characters is safe.
  const long column = g_utf8_strlen(lineStart, end - lineStart) + 1;
  out.error = "UTF-8 inválido na linha " + std::to_string(line) + ", coluna " + std::to_string(column);
  return out;
}

namespace {

// Trims before removing quotes, so blanks inside the quotes stay. Quotes go wherever they stand:
// O'Brien shows as OBrien.
std::string cleanCsvCell(std::string_view raw) {
  std::string cell = text::trimBlanks(raw);
  std::erase(cell, '"');
  std::erase(cell, '\'');
  return cell;
}

// Comma and semicolon both separate, even mixed: "a;b,c" gives three cells. A trailing separator
// gives an empty last cell, and an empty line gives one empty cell.
std::vector<std::string> splitCsvCells(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = line.find_first_of(",;", from);
    if (at == std::string_view::npos) {
      cells.push_back(cleanCsvCell(line.substr(from)));
      return cells;
    }
    cells.push_back(cleanCsvCell(line.substr(from, at - from)));
    from = at + 1;
  }
}

bool blankCsvLine(std::string_view line) {
  // Most lines start with a visible character: no need to trim them.
  if (!line.empty() && static_cast<unsigned char>(line.front()) > ' ' &&
      static_cast<unsigned char>(line.front()) < 0x80) {
    // Bytes from 0x80 up still go through the trim, because they can begin a non-ASCII space.
    return false;
  }
  return text::trimBlanks(line).empty();
}

}  // namespace

EmployeeCsvFile::Parsed EmployeeCsvFile::parse(std::string_view text, std::size_t keepRows) {
  Parsed out;
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  bool anything = false;
  while (from <= text.size()) {
    std::size_t at = text.find('\n', from);
    std::string_view line = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (at != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!blankCsvLine(line)) {
      lines.push_back(line);
      anything = true;
    }
    // After a final newline `from` equals the text size; the view is then empty, counts as blank
    // and ends the loop here.
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  if (!anything) {
    out.error = kEmptyFile;
    return out;
  }
  if (lines.size() < 2) {
    out.error = kNoDataLine;
    return out;
  }
  const std::vector<std::string> header = splitCsvCells(lines.front());
  // Counts all data lines, not just the rows built: with ten data lines and `keepRows` 5,
  // `rowCount` is 10 and `rows` holds 5.
  out.rowCount = lines.size() - 1;
  for (std::size_t i = 1; i < lines.size() && out.rows.size() < keepRows; ++i) {
    std::vector<std::string> cells = splitCsvCells(lines[i]);
    Row row;
    // A short line leaves its last headers out of the row, extra cells are dropped, and a repeated
    // header keeps its last cell.
    for (std::size_t j = 0; j < header.size() && j < cells.size(); ++j) row[header[j]] = std::move(cells[j]);
    out.rows.push_back(std::move(row));
  }
  return out;
}

namespace {

// The order of `keys` decides, not the column order. A key with an empty cell still counts as
// found; the pointer refers into `row`.
const std::string* firstCsvValue(const EmployeeCsvFile::Row& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto found = row.find(key);
    if (found != row.end()) return &found->second;
  }
  return nullptr;
}

}  // namespace

EmployeeCsvFile::Preview EmployeeCsvFile::previewOf(const Row& row) {
  Preview p;
  const std::string* email = firstCsvValue(row, {"email", "Email", "username"});
  const std::string* department = firstCsvValue(row, {"department", "Department", "setor", "Setor"});
  const std::string* region = firstCsvValue(row, {"region", "Region", "regiao", "Regiao"});
  const std::string* role = firstCsvValue(row, {"role", "Role", "cargo", "perfil"});
  const std::string* name = firstCsvValue(row, {"fullName", "FullName", "nome", "Nome"});
  // The defaults apply to absent columns, not to empty cells. The email is set first because the
  // name falls back to it.
  p.email = email ? *email : "";
  p.department = department ? *department : "-";
  p.region = region ? *region : "-";
  p.role = role ? *role : "user";
  p.name = name ? *name : p.email;
  return p;
}

}  // namespace quorlen::app
