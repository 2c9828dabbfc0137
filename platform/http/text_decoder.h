#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlen::http {

// Turns reply bytes into UTF-8 text by the reply's charset:
// - the "charset" parameter when there is one (an unknown name means Latin-1);
// - else UTF-8 for "application/json" and Latin-1 for every other media type.
// UTF-8 is strict: malformed input throws DecodeError, nothing is replaced.
class TextDecoder {
 public:
  static std::string decode(std::string_view bytes, std::string_view mediaType,
                            const std::optional<std::string>& charset);

  static std::string decodeUtf8(std::string_view bytes);
  static std::string decodeLatin1(std::string_view bytes);
  // Position of the first byte that is not part of well-formed UTF-8, or npos.
  static std::size_t invalidUtf8At(std::string_view bytes);
};

}  // namespace quorlen::http
