/*
 * Checks how an employee CSV goes from bytes to preview: decoding to valid UTF-8 text, parsing
 * that text into a row count and header-keyed rows, and picking the preview fields out of one row.
 * Each stage is tested by itself with literal input. Decoding and parsing report a refusal in
 * their result, as a message for the user, and the tests compare that message exactly.
 */
#include "app/console/employee_csv_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

// Line and column start at 1 and point to where the first bad sequence begins. In "ção" followed
// by a stray byte, the three characters take five bytes, yet the reported column is 4.
TEST(EmployeeCsvFileTest, DecodeDropsOneBomAndRefusesMalformedUtf8ByPosition) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;   // expected text when valid
    std::string error;  // expected message when not
  };
  // The byte order mark literals are split before "email" because a hex escape would swallow the
  // "e" as another digit. The NUL case passes its length, 6, since a plain C string would end at
  // the NUL.
  const std::vector<Case> cases = {
      {"bom dropped once",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "email\n",
       "\xEF\xBB\xBF"
       "email\n",
       ""},
      {"plain ascii", "a,b\r\nc,d", "a,b\r\nc,d", ""},
      {"latin-1 accent on line 3", "email\nx\nJos\xE9 Ant\xF4nio", "", "UTF-8 inválido na linha 3, coluna 4"},
      {"column counts characters, not bytes", "ção\xC3", "", "UTF-8 inválido na linha 1, coluna 4"},
      {"overlong slash", "a\n\xC0\xAF", "", "UTF-8 inválido na linha 2, coluna 1"},
      {"surrogate", "ab\xED\xA0\x80", "", "UTF-8 inválido na linha 1, coluna 3"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "", "UTF-8 inválido na linha 1, coluna 1"},
      {"NUL byte", std::string("a\nbc\0d", 6), "", "UTF-8 inválido na linha 2, coluna 3"},
      {"truncated at the end", "ok\n\xE2\x82", "", "UTF-8 inválido na linha 2, coluna 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmployeeCsvFile::Decoded decoded = EmployeeCsvFile::decode(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded.text.has_value()) << decoded.error;
      EXPECT_EQ(*decoded.text, c.text);
    } else {
      EXPECT_FALSE(decoded.text.has_value());
      EXPECT_EQ(decoded.error, c.error);
    }
  }
}

TEST(EmployeeCsvFileTest, ParseCountsNonBlankDataLinesOrRefusesTheFile) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t rows;
    const char* error;
  };
  // The first non-blank line is the header and is not counted. A lone carriage return ends no
  // line, so that case is one long header with no data after it.
  const std::vector<Case> cases = {
      {"white space only", " \r\n\t\n  ", 0, EmployeeCsvFile::kEmptyFile},
      {"empty", "", 0, EmployeeCsvFile::kEmptyFile},
      {"header only", "email;department\n", 0, EmployeeCsvFile::kNoDataLine},
      {"header and blank lines", "email\n \r\n\n", 0, EmployeeCsvFile::kNoDataLine},
      {"carriage returns alone do not end lines", "email\ra@b.co\rc@d.co", 0, EmployeeCsvFile::kNoDataLine},
      {"blank lines between data lines skipped", "email\na@b.co\n\n  \nc@d.co\r\n", 2, nullptr},
      {"last line without line end", "email\r\na\r\nb", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmployeeCsvFile::Parsed parsed = EmployeeCsvFile::parse(c.text);
    // A null error marks a file that must parse; the row count is compared only then.
    if (c.error) {
      ASSERT_TRUE(parsed.error.has_value());
      EXPECT_EQ(*parsed.error, c.error);
    } else {
      // The message is evaluated only when the check fails, which is when there is an error to
      // dereference.
      EXPECT_FALSE(parsed.error.has_value()) << *parsed.error;
      EXPECT_EQ(parsed.rowCount, c.rows);
    }
  }
}

TEST(EmployeeCsvFileTest, CellsSplitAtBothSeparatorsAndLoseQuotesAfterTrimming) {
  // The header has five cells with "email" twice. The first data line gives four cells, so its
  // first e-mail stays; the second gives six, so its fifth replaces the e-mail and its sixth has
  // no header.
  const std::string text =
      "email;department,region, role ,email\n"
      "a@b.co;\"Vendas, Sul\",SP\n"
      " \"word \" ;x;y;z;last;beyond\n"
      "c@d.co\n";
  // The limit of 2 caps the rows built, not the count, which still covers all three data lines.
  EmployeeCsvFile::Parsed parsed = EmployeeCsvFile::parse(text, 2);
  ASSERT_FALSE(parsed.error.has_value());
  EXPECT_EQ(parsed.rowCount, 3u);
  ASSERT_EQ(parsed.rows.size(), 2u) << "only the rows asked for are built";
  // A quoted comma still splits; the quotes go.
  EXPECT_EQ(parsed.rows[0],
            (EmployeeCsvFile::Row{{"email", "a@b.co"}, {"department", "Vendas"}, {"region", "Sul"}, {"role", "SP"}}));
  // Trim first, then quotes: one space stays; a repeated header overwrites;
  // cells past the header are ignored.
  EXPECT_EQ(parsed.rows[1],
            (EmployeeCsvFile::Row{{"email", "last"}, {"department", "x"}, {"region", "y"}, {"role", "z"}}));
  // Header cells get the same treatment as data cells: trimming leaves the space inside the
  // quotes, and the key becomes "word " with that space.
  EXPECT_EQ(EmployeeCsvFile::parse(" \"word \" ;x\nv;w").rows.at(0).count("word "), 1u);
}

TEST(EmployeeCsvFileTest, PreviewTakesTheFirstPresentKey) {
  struct Case {
    const char* name;
    EmployeeCsvFile::Row row;
    EmployeeCsvFile::Preview expected;
  };
  // Expected values stand in the order e-mail, department, region, role, name. A key that is
  // present but empty ends the search, so an empty fullName gives neither nome nor the e-mail;
  // only a missing name falls back to the e-mail.
  const std::vector<Case> cases = {
      {"nothing known", {{"x", "1"}}, {"", "-", "-", "user", ""}},
      {"aliases",
       {{"Email", "e"}, {"setor", "RH"}, {"Regiao", "N"}, {"perfil", "manager"}, {"nome", "Zé"}},
       {"e", "RH", "N", "manager", "Zé"}},
      {"an empty fullName wins over nome",
       {{"email", "e"}, {"fullName", ""}, {"nome", "Zé"}},
       {"e", "-", "-", "user", ""}},
      {"name falls back to the e-mail", {{"username", "u@x"}}, {"u@x", "-", "-", "user", "u@x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EmployeeCsvFile::Preview p = EmployeeCsvFile::previewOf(c.row);
    EXPECT_EQ(p.email, c.expected.email);
    EXPECT_EQ(p.department, c.expected.department);
    EXPECT_EQ(p.region, c.expected.region);
    EXPECT_EQ(p.role, c.expected.role);
    EXPECT_EQ(p.name, c.expected.name);
  }
}

}  // namespace
}  // namespace quorlen::app
