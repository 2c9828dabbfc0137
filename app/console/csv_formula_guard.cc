#include "app/console/csv_formula_guard.h"

namespace quorlen::app {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool startsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// A line ends at "\n" or "\r\n" outside quotes; a lone "\r" is content.
bool isLineEnd(std::string_view csv, size_t at) {
  return csv[at] == '\n' || (csv[at] == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n');
}

}  // namespace

char CsvFormulaGuard::separatorOf(std::string_view csv) {
  if (csv.starts_with(kUtf8Bom)) csv.remove_prefix(kUtf8Bom.size());
  size_t commas = 0;
  size_t semicolons = 0;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (isLineEnd(csv, i)) break;
      commas += c == ',';
      semicolons += c == ';';
    }
  }
  return semicolons > commas ? ';' : ',';
}

std::string CsvFormulaGuard::neutralise(std::string_view csv) {
  const char separator = separatorOf(csv);
  std::string out;
  out.reserve(csv.size() + csv.size() / 16);
  size_t i = 0;
  if (csv.starts_with(kUtf8Bom)) {
    out.append(kUtf8Bom);
    i = kUtf8Bom.size();
  }
  // At the top of this loop `i` is the first byte of a field.
  while (i < csv.size()) {
    if (csv[i] == '"') {
      out.push_back('"');
      ++i;
      if (i < csv.size() && startsFormula(csv[i])) out.push_back('\'');
      // Up to the closing quote; a doubled quote is content.
      while (i < csv.size()) {
        if (csv[i] == '"') {
          if (i + 1 < csv.size() && csv[i + 1] == '"') {
            out.append("\"\"");
            i += 2;
            continue;
          }
          out.push_back('"');
          ++i;
          break;
        }
        out.push_back(csv[i++]);
      }
    } else if (startsFormula(csv[i]) && !isLineEnd(csv, i)) {
      out.push_back('\'');
    }
    // The rest of the field as it is (what follows a closing quote, or the
    // unquoted field), then its separator or line end.
    while (i < csv.size() && csv[i] != separator && !isLineEnd(csv, i)) out.push_back(csv[i++]);
    if (i >= csv.size()) break;
    if (csv[i] == separator) {
      out.push_back(csv[i++]);
      if (i == csv.size()) break;
    } else {
      if (csv[i] == '\r') out.push_back(csv[i++]);
      out.push_back(csv[i++]);
    }
  }
  return out;
}

}  // namespace quorlen::app
