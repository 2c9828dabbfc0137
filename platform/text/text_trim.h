#pragma once

#include <string>
#include <string_view>

namespace quorlen::text {

// The text without the blanks around it: ASCII and Unicode white space
// (no-break and ideographic spaces, line and paragraph separators, a stray
// byte-order mark), as pasted text brings them. Bytes that are not valid
// UTF-8 count as content, so a broken text is shortened only where it is
// well formed.
std::string trimBlanks(std::string_view text);

// Whether a code point counts as a blank for trimBlanks.
bool isBlank(char32_t codePoint);

}  // namespace quorlen::text
