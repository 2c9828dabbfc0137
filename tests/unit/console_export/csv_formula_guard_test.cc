#include "app/console/csv_formula_guard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

TEST(CsvFormulaGuard, FieldsThatASpreadsheetWouldRunGetAnApostropheAndNothingElseChanges) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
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

TEST(CsvFormulaGuard, TheSeparatorComesFromTheHeaderLineOutsideQuotes) {
  EXPECT_EQ(CsvFormulaGuard::separatorOf("a,b;c,d\n;;;;;;\n"), ',');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("a;b;c,d\n"), ';');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("\"x,y,z\";b\n"), ';');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("\xEF\xBB\xBF\"a\";\"b\"\r\n"), ';');
  EXPECT_EQ(CsvFormulaGuard::separatorOf("single\n"), ',');
}

}  // namespace
}  // namespace quorlen::app
