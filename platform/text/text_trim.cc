#include "platform/text/text_trim.h"

#include <glib.h>

namespace quorlen::text {
namespace {

// Length of the well-formed character spanning exactly [at, at + length),
// decoded into `codePoint`; false when the bytes there are not one.
bool decodeExactly(std::string_view text, size_t at, size_t length, char32_t& codePoint) {
  const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(length));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
  if (static_cast<size_t>(g_unichar_to_utf8(c, nullptr)) != length) return false;
  codePoint = c;
  return true;
}

// Length of the blank starting at `at`, or 0.
size_t blankAt(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t c = 0;
  return decodeExactly(text, at, length, c) && isBlank(c) ? length : 0;
}

// Length of the blank ending at `end` (after `floor`), or 0.
size_t blankBefore(std::string_view text, size_t floor, size_t end) {
  size_t start = end - 1;
  while (start > floor && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  char32_t c = 0;
  return decodeExactly(text, start, end - start, c) && isBlank(c) ? end - start : 0;
}

}  // namespace

bool isBlank(char32_t c) {
  // Unicode's White_Space property, plus U+FEFF: a byte-order mark pasted
  // with the text is invisible and never meant.
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trimBlanks(std::string_view text) {
  size_t first = 0;
  while (first < text.size()) {
    const size_t length = blankAt(text, first);
    if (length == 0) break;
    first += length;
  }
  size_t end = text.size();
  while (end > first) {
    const size_t length = blankBefore(text, first, end);
    if (length == 0) break;
    end -= length;
  }
  return std::string(text.substr(first, end - first));
}

}  // namespace quorlen::text
