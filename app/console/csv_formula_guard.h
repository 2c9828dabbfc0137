#pragma once

#include <string>
#include <string_view>

namespace quorlen::app {

// Keeps spreadsheets from running what learners typed: every CSV field that
// starts with =, +, -, @, a tab or a carriage return gets an apostrophe in
// front (inside its quotes when quoted). The separator ("," or ";") is read
// from the header line. Every other byte stays as it was: a byte-order mark,
// the encoding (UTF-8 or not), quoting and line ends.
class CsvFormulaGuard {
 public:
  static std::string neutralise(std::string_view csv);
  // The separator the header line uses: ';' when it has more semicolons than
  // commas outside quotes, else ','.
  static char separatorOf(std::string_view csv);
};

}  // namespace quorlen::app
