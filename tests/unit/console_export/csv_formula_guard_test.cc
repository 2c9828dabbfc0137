/*
 * Holds CsvFormulaGuard to one rule: a field whose first character could make a spreadsheet run it
 * gets an apostrophe in front, and every other byte passes through unchanged. Tables of inputs
 * cover the rule and the edges of the guard's 64-byte blocks. A slow loop that reads one byte at a
 * time is checked against the same block-edge table and then serves as the reference for thousands
 * of random inputs. The separator is taken from the header line and has its own test.
 */
#include "app/console/csv_formula_guard.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

// The guard as a plain byte-by-byte loop, to hold the fast one to.
std::string neutraliseByteByByte(std::string_view csv) {
  const auto startsFormula = [](char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
  };
  // A carriage return ends a line only when a line feed follows; alone it is content, and at the
  // start of a field it is a trigger.
  const auto isLineEnd = [&](size_t at) {
    return csv[at] == '\n' || (csv[at] == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n');
  };
  // Taken from the guard itself, so the comparison covers the apostrophes but not the choice of
  // separator.
  const char separator = CsvFormulaGuard::separatorOf(csv);
  std::string out;
  size_t i = 0;
  // The mark is copied and stepped over, so the first field is judged by the byte after it.
  if (csv.starts_with("\xEF\xBB\xBF")) {
    out.append("\xEF\xBB\xBF");
    i = 3;
  }
  // Each pass handles one field together with the separator or line end behind it, so i stands at
  // the start of a field here.
  while (i < csv.size()) {
    if (csv[i] == '"') {
      out.push_back('"');
      ++i;
      // The apostrophe goes inside the quote so the field stays quoted. Line ends are not excluded
      // as they are for unquoted fields: within quotes \r\n is content, so its \r is a trigger.
      if (i < csv.size() && startsFormula(csv[i])) out.push_back('\'');
      while (i < csv.size()) {
        if (csv[i] == '"') {
          // Two quotes in a row are one quote of content, so both are copied and the field goes
          // on; a single quote closes it.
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
    } else if (startsFormula(csv[i]) && !isLineEnd(i)) {
      // An empty last field before \r\n also starts with \r, and an apostrophe there would fill an
      // empty cell; the line-end test prevents that.
      out.push_back('\'');
    }
    while (i < csv.size() && csv[i] != separator && !isLineEnd(i)) out.push_back(csv[i++]);
    // The loop above has copied the rest of the field, including text after a closing quote. At
    // the end of the input there is no byte left to look at, so the checks below must not run.
    if (i >= csv.size()) break;
    if (csv[i] == separator) {
      out.push_back(csv[i++]);
    } else {
      // That loop stopped at neither the separator nor the end, so this is a line end and a \r
      // here has its \n behind it.
      if (csv[i] == '\r') out.push_back(csv[i++]);
      out.push_back(csv[i++]);
    }
  }
  return out;
}

// Places a byte at a chosen offset: "h\n", 61 of these and a comma make 64 bytes, so the next byte
// is the first of the second block.
std::string filler(size_t n) { return std::string(n, 'x'); }

TEST(CsvFormulaGuard, FieldsThatASpreadsheetWouldRunGetAnApostropheAndNothingElseChanges) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Negative numbers are guarded like formulas, so -3 becomes '-3. In the semicolon case the comma
  // is ordinary text: "x,=y" is one field that starts with x and stays as it is.
  const std::vector<Case> cases = {
      {"plain", "Nome,Vídeo\nAna,Aula 1\n", "Nome,Vídeo\nAna,Aula 1\n"},
      {"every trigger, unquoted", "a,b,c,d,e\n=1+1,+2,-3,@SUM(A1),\tx\n", "a,b,c,d,e\n'=1+1,'+2,'-3,'@SUM(A1),'\tx\n"},
      {"inside quotes", "a,b\n\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"-3\"\n",
       "a,b\n\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"'-3\"\n"},
      {"a lone carriage return starts a field", "a,b\n\rx,y\n", "a,b\n'\rx,y\n"},
      {"CRLF line ends stay line ends", "a,b\r\n-1,2\r\n=3,\r\n", "a,b\r\n'-1,2\r\n'=3,\r\n"},
      {"quoted comma and line break stay one field", "a,b\n\"Silva, Ana\n=2\",-x\n", "a,b\n\"Silva, Ana\n=2\",'-x\n"},
      {"later characters are not a field start", "a,b\nx=1,y-2\n", "a,b\nx=1,y-2\n"},
      {"empty fields and no final line end", "a,,b\n,,=c", "a,,b\n,,'=c"},
      {"byte-order mark kept, first field judged", "\xEF\xBB\xBF=a,b\n", "\xEF\xBB\xBF'=a,b\n"},
      {"Latin-1 bytes pass through", "nome\nJos\xE9\n-Jo\xE3o\n", "nome\nJos\xE9\n'-Jo\xE3o\n"},
      {"semicolon separator read from the header", "a;b\n1,5;=2\n-3;x,=y\n", "a;b\n1,5;'=2\n'-3;x,=y\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvFormulaGuard::neutralise(c.in), c.out) << c.name;
  }
}

// The guard reads 64 bytes at a time: what decides a byte may sit in the
// block before it.
TEST(CsvFormulaGuard, FieldsAndQuotesAcrossBlockEdgesReadAsAnywhereElse) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The strings with NUL bytes need explicit lengths, because construction from a plain literal
  // would stop at the first NUL. 10 and 11 both include the literal's own closing NUL; the
  // difference of one is the added apostrophe.
  const std::vector<Case> cases = {
      {"a field starts on a block's first byte", "h\n" + filler(61) + ",=1,+2", "h\n" + filler(61) + ",'=1,'+2"},
      {"a block starts with an opening quote", "h\n" + filler(61) + ",\"=1,2\",-3",
       "h\n" + filler(61) + ",\"'=1,2\",'-3"},
      {"an opening quote ends a block", "h\n" + filler(60) + ",\"=1,2\",-3", "h\n" + filler(60) + ",\"'=1,2\",'-3"},
      {"a doubled quote split by a block edge is content", "h\n\"" + filler(60) + "\"\",=y\"\n=z",
       "h\n\"" + filler(60) + "\"\",=y\"\n'=z"},
      {"a closing quote ends a block", "h\n\"" + filler(60) + "\",=y", "h\n\"" + filler(60) + "\",'=y"},
      {"a field's \\r\\n split by a block edge is a line end", "h\n" + filler(60) + ",\r\n-1",
       "h\n" + filler(60) + ",\r\n'-1"},
      {"a field's lone \\r at a block's end is content", "h\n" + filler(60) + ",\rx,-1",
       "h\n" + filler(60) + ",'\rx,'-1"},
      {"a quoted field over three blocks hides separators and line ends",
       "h\n\"" + std::string(40, ',') + std::string(40, '\n') + std::string(40, '=') + std::string(40, ';') + "\",=z",
       "h\n\"" + std::string(40, ',') + std::string(40, '\n') + std::string(40, '=') + std::string(40, ';') + "\",'=z"},
      {"quotes inside an unquoted field are content", "h\n" + filler(58) + ",a\"b,=c\"\n=d",
       "h\n" + filler(58) + ",a\"b,'=c\"\n'=d"},
      {"an unquoted field's quotes across a block edge are content", "h\n" + filler(59) + ",a\"\",=b\n\"=c\"",
       "h\n" + filler(59) + ",a\"\",'=b\n\"'=c\""},
      {"text after a closing quote, quotes too, stays in the field", "h\n\"a\"=b\"c,=d\n", "h\n\"a\"=b\"c,'=d\n"},
      {"an odd run of quotes opens and a doubled quote follows", "a\n\"\"\"=x\",=y", "a\n\"\"\"=x\",'=y"},
      {"a quoted field that starts with \\r\\n is guarded", "a\n\"\r\n\"", "a\n\"'\r\n\""},
      {"an unclosed quote runs to the end", "h\n\"=a,\n=b", "h\n\"'=a,\n=b"},
      {"NUL bytes are content", std::string("h\n\0=,\0\n=x", 10), std::string("h\n\0=,\0\n'=x", 11)},
      {"a byte-order mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"the last byte opens a quote", "a\n\"", "a\n\""},
      {"exactly one block", filler(62) + "\n=", filler(62) + "\n'="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvFormulaGuard::neutralise(c.in), c.out) << c.name;
    // The reference loop has to pass the same table, so a mismatch in the random test points at
    // the guard and not at the loop.
    EXPECT_EQ(neutraliseByteByByte(c.in), c.out) << c.name << " (byte-by-byte)";
  }
}

// Random inputs from the bytes that matter, over and across block edges,
// against the byte-by-byte loop. The seed is fixed so a failure repeats.
TEST(CsvFormulaGuard, RandomInputsComeOutAsFromTheByteByByteLoop) {
  // The order matters: the restricted draw below uses only the first eight entries, which end with
  // "=".
  const std::vector<std::string> pieces = {
      ",",   ";",   "\"",   "\"\"", "\r", "\n",       "\r\n",         "=",    "+",
      "-",   "@",   "\t",   "a",    " ",  "\xC3\xA9", "\xEF\xBB\xBF", "\xE9", std::string(1, '\0'),
      ",\"", "\",", "\"\n", "texto"};
  // The standard defines this generator's output for a given seed, and plain remainders are used
  // instead of library distributions, whose results may differ between platforms.
  std::mt19937 random(20240305);
  int failures = 0;
  // Stops after five mismatches so that a broken guard does not flood the log with thousands of
  // dumps.
  for (int run = 0; run < 20000 && failures < 5; ++run) {
    std::string csv = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
    // One input in eight may reach for up to 699 bytes, the others for up to 199, which is still
    // more than three blocks. The last piece may overshoot the length a little.
    const size_t length = random() % 8 == 0 ? random() % 700 : random() % 200;
    // Some inputs draw from the first pieces only: quotes and line ends close together.
    const size_t kinds = random() % 3 == 0 ? 8 : pieces.size();
    while (csv.size() < length) csv += pieces[random() % kinds];
    const std::string expected = neutraliseByteByByte(csv);
    const std::string got = CsvFormulaGuard::neutralise(csv);
    if (got != expected) {
      ++failures;
      ADD_FAILURE() << "run " << run << ", " << csv.size() << " bytes:\n"
                    << testing::PrintToString(csv) << "\nexpected " << testing::PrintToString(expected) << "\ngot      "
                    << testing::PrintToString(got);
    }
  }
}

// The more frequent of comma and semicolon in the header wins, and a comma is the answer when
// there is neither. Quoted text does not count: "x,y,z";b holds two commas but separates by
// semicolon. Later lines do not count either, as the six semicolons in the first check show.
TEST(CsvFormulaGuard, TheSeparatorComesFromTheHeaderLineOutsideQuotes) {
  EXPECT_EQ(CsvFormulaGuard::separatorOf("a,b;c,d\n;;;;;;\n"), ',');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("a;b;c,d\n"), ';');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("\"x,y,z\";b\n"), ';');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("\xEF\xBB\xBF\"a\";\"b\"\r\n"), ';');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("single\n"), ',');
}

}  // namespace
}  // namespace quorlen::app
