/*
 * Produces UTF-8 by one of three routes: a strict check followed by a plain copy, a Latin-1
 * expansion that cannot fail, or iconv for other charsets. decode() picks the route, and falls
 * back to Latin-1 when the charset name is refused or no converter opens for it. Once a converter
 * is open there is no fallback: bytes it cannot convert raise DecodeError.
 */
#include "platform/http/text_decoder.h"

#include <glib.h>

#include "platform/async/glib_ptr.h"
#include "platform/http/decode_error.h"
#include "platform/http/headers.h"

namespace quorlen::http {

namespace {

bool isUtf8Name(std::string_view name) { return equalsIgnoreCase(name, "utf-8") || equalsIgnoreCase(name, "utf8"); }

// iconv reads suffixes such as "//IGNORE" or "//TRANSLIT" from the name, which
// would let a reply switch off strict decoding; such names count as unknown.
bool isPlainCharsetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    // Leaving out '/' is what shuts out the suffixes. A NUL is refused too, so c_str() in decode()
    // passes the whole name.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == ':' || c == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::size_t TextDecoder::invalidUtf8At(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c == 0xE0) {
      len = 3, lo = 0xA0;  // no overlong forms
    } else if (c >= 0xE1 && c <= 0xEC) {
      len = 3;
    } else if (c == 0xED) {
      len = 3, hi = 0x9F;  // no UTF-16 surrogates
    } else if (c >= 0xEE && c <= 0xEF) {
      len = 3;
    } else if (c == 0xF0) {
      // A second byte below 0x90 would be overlong: F0 8F BF BF spells U+FFFF, which fits in three
      // bytes.
      len = 4, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      len = 4;
    } else if (c == 0xF4) {
      len = 4, hi = 0x8F;  // nothing above U+10FFFF
    } else {
      // Stray continuation bytes, the overlong leads C0 and C1, and F5 and above.
      return i;
    }
    // A sequence cut off by the end is reported at its lead byte; this test must precede the reads
    // of s[i + 1] and beyond.
    if (i + len > n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

std::string TextDecoder::decodeUtf8(std::string_view bytes) {
  auto bad = invalidUtf8At(bytes);
  if (bad != std::string_view::npos) {
    throw DecodeError("Reply is not valid UTF-8 (malformed byte at offset " + std::to_string(bad) + ")");
  }
  return std::string(bytes);
}

std::string TextDecoder::decodeLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // Latin-1 values equal their code points, so two bytes are enough: E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string TextDecoder::decode(std::string_view bytes, std::string_view mediaType,
                                const std::optional<std::string>& charset) {
  if (!charset) {
    return equalsIgnoreCase(mediaType, "application/json") ? decodeUtf8(bytes) : decodeLatin1(bytes);
  }
  const std::string& name = *charset;
  // Kept away from iconv so that the error can name the offset.
  if (isUtf8Name(name)) return decodeUtf8(bytes);
  if (!isPlainCharsetName(name)) return decodeLatin1(bytes);

  // Opened here rather than through g_convert(): a converter that cannot be
  // opened, for whatever reason iconv gives, means an unknown charset.
  GIConv converter = g_iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<GIConv>(-1)) return decodeLatin1(bytes);
  glib::ErrorPtr error;
  gsize written = 0;
  auto converted = glib::CharsPtr::adopt(
      g_convert_with_iconv(bytes.data(), static_cast<gssize>(bytes.size()), converter, nullptr, &written, error.out()));
  // Closed before the result is tested, so the throw below does not leak the converter.
  g_iconv_close(converter);
  if (!converted) throw DecodeError("Reply is not valid " + name);
  // The explicit length keeps any NUL characters in the text.
  return std::string(converted.get(), written);
}

}  // namespace quorlen::http
