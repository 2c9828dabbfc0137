/*
 * Turns a title into a file name by decoding it one character at a time, folding accented letters,
 * replacing what is not allowed and then trimming the underscores at both ends.
 */
#include "app/learning/certificate_file_name.h"

#include <cstdint>

namespace quorlen::app {
namespace {

// The accented letters that keep their base letter; every other non-ASCII
// character is replaced.
char certificatePlainLetter(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
    char plain;
  };
  // The O ranges are split because the multiplication and division signs sit between the accented
  // letters and the slashed ones.
  static constexpr Range kRanges[] = {
      {U'À', U'Å', 'A'}, {U'à', U'å', 'a'}, {U'Ò', U'Ö', 'O'}, {U'Ø', U'Ø', 'O'}, {U'ò', U'ö', 'o'}, {U'ø', U'ø', 'o'},
      {U'È', U'Ë', 'E'}, {U'è', U'ë', 'e'}, {U'Ç', U'Ç', 'C'}, {U'ç', U'ç', 'c'}, {U'Ì', U'Ï', 'I'}, {U'ì', U'ï', 'i'},
      {U'Ù', U'Ü', 'U'}, {U'ù', U'ü', 'u'}, {U'ÿ', U'ÿ', 'y'}, {U'Ñ', U'Ñ', 'N'}, {U'ñ', U'ñ', 'n'},
  };
  for (const Range& range : kRanges) {
    if (c >= range.first && c <= range.last) return range.plain;
  }
  // Zero means that the table has no base letter, and the caller then decides.
  return 0;
}

// Decodes the UTF-8 character at `pos` and advances past it. A malformed
// sequence counts as one character per byte.
char32_t certificateNextChar(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A stray continuation byte has length 0, and a sequence cut off by the end of the text must not
  // be read past it.
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits. For "é" (C3 A9), C3 & 1F is 3, and shifting by six and
  // adding 29 gives E9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  pos += length;
  return c;
}

bool certificateKeeps(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string CertificateFileName::forTitle(std::string_view title) {
  std::string folded;
  for (size_t pos = 0; pos < title.size();) {
    const char32_t c = certificateNextChar(title, pos);
    char plain = certificatePlainLetter(c);
    if (!plain) plain = certificateKeeps(c) ? static_cast<char>(c) : '_';
    // Runs collapse into one underscore, including those typed in the title: "Olá, Mundo!" folds
    // to "Ola_Mundo_" before trimming.
    if (plain == '_' && !folded.empty() && folded.back() == '_') continue;
    folded += plain;
  }
  const size_t first = folded.find_first_not_of('_');
  // Nothing but underscores, or an empty title, gives "Certificado_.pdf".
  if (first == std::string::npos) {
    folded.clear();
  } else {
    folded = folded.substr(first, folded.find_last_not_of('_') - first + 1);
  }
  return "Certificado_" + folded + ".pdf";
}

}  // namespace quorlen::app
