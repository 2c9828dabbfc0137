#include "platform/text/text_trim.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::text {
namespace {

TEST(TextTrim, RemovesAsciiAndUnicodeBlanksAroundTheText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"ana@quorlen.demo", "ana@quorlen.demo"},
      {"  ana@quorlen.demo \t\r\n", "ana@quorlen.demo"},
      {"\v\fx\v\f", "x"},
      {"\xC2\xA0"
       "ana@quorlen.demo"
       "\xC2\xA0",
       "ana@quorlen.demo"},  // no-break space
      {"\xE2\x80\x83"
       "x"
       "\xE2\x80\x83",
       "x"},  // em space
      {"\xE3\x80\x80"
       "名前"
       "\xE3\x80\x80",
       "名前"},  // ideographic space
      {"\xE2\x80\xA8"
       "x"
       "\xE2\x80\xA9",
       "x"},  // line, paragraph separator
      {"\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80"
       "x",
       "x"},  // narrow, math, ogham
      {"\xC2\x85"
       "x"
       "\xC2\x85",
       "x"},  // next line
      {"\xEF\xBB\xBF"
       "x",
       "x"},  // byte-order mark
      {" \xC2\xA0\t\xE3\x80\x80 ", ""},
      {"a \xC2\xA0 b", "a \xC2\xA0 b"},  // inner blanks stay
      {"\xE2\x80\x8B"
       "x"
       "\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "x"
       "\xE2\x80\x8B"},  // zero-width space is no blank
      {"Olá ", "Olá"},
      {" ação", "ação"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.input), c.expected) << '"' << c.input << '"';
}

TEST(TextTrim, InvalidUtf8IsKeptAsContent) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" \xFF ", "\xFF"},
      {"\xA0", "\xA0"},   // a Latin-1 no-break space is no UTF-8 blank
      {" \xC2", "\xC2"},  // cut in the middle of a character
      {"\xC2 ", "\xC2"},
      {"\xE3\x80", "\xE3\x80"},                   // first two bytes of U+3000
      {"\x80\x80\x80\xA0 ", "\x80\x80\x80\xA0"},  // continuation bytes only
      {"\xC0\xA0x", "\xC0\xA0x"},                 // overlong space
      {"\xF4\x90\x80\x80 ", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
      {"\xED\xA0\x80 x", "\xED\xA0\x80 x"},       // surrogate
      {std::string("\0 x\0", 4), std::string("\0 x\0", 4)},
      {std::string(" \0 ", 3), std::string("\0", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.input), c.expected) << testing::PrintToString(c.input);
}

}  // namespace
}  // namespace quorlen::text
