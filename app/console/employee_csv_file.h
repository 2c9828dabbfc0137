#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlen::app {

// A chosen employee CSV file as the import dialog reads it: strict UTF-8,
// then lines and cells for the preview. The text itself goes to the server
// unchanged (it interprets the columns); the preview only helps the
// administrator check the file.
class EmployeeCsvFile {
 public:
  // One preview line: header cell to the cell below it.
  using Row = std::map<std::string, std::string>;

  struct Preview {
    std::string email;
    std::string department;
    std::string region;
    std::string role;
    std::string name;
  };

  // The text without one leading byte-order mark, or the decoder's message
  // naming the line and column (in characters, from 1) of the first bad
  // byte. Truncated and overlong sequences, surrogates, code points above
  // U+10FFFF and NUL bytes are malformed.
  struct Decoded {
    std::optional<std::string> text;
    std::string error;
  };
  static Decoded decode(std::string bytes);

  // The data lines of a decoded text, or the dialog's fixed refusal (empty
  // file, no data line). Every non-blank data line makes a row (a line has at
  // least one cell, the header at least one key), so only the first
  // `keepRows` rows are built: the dialog shows five of ten thousand.
  struct Parsed {
    std::size_t rowCount = 0;
    std::vector<Row> rows;
    std::optional<std::string> error;
  };
  static Parsed parse(std::string_view text, std::size_t keepRows = 5);

  // The values a preview line shows, by the first key the row holds.
  static Preview previewOf(const Row& row);

  static constexpr const char* kEmptyFile = "O arquivo selecionado está vazio.";
  static constexpr const char* kNoDataLine = "O arquivo precisa conter cabeçalho e pelo menos 1 linha de dados.";
};

}  // namespace quorlen::app
