#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorlen::app {

// A document chosen for the content factory, turned into what the script
// request carries. The reading is blocking: run it off the UI loop.
//
// The document is read in blocks straight into padded standard Base64, and
// the request body is then made in that same buffer, so the memory held at
// the peak is about one Base64 copy of the document, never the document, its
// Base64 and a JSON tree at once.
class FactoryDocument {
 public:
  // The largest document the page accepts (its hint says 20 MB).
  static constexpr std::uint64_t kMaxBytes = 20u * 1024 * 1024;

  enum class Outcome { Encoded, Empty, TooLarge, Unreadable };
  struct Encoded {
    Outcome outcome = Outcome::Unreadable;
    std::string base64;  // only for Encoded
  };

  // The media type by the name's ending, ignoring case: ".pdf", ".pptx",
  // ".ppt", else "text/plain".
  static std::string mediaTypeFor(const std::filesystem::path& path);

  // Measures the file first: above `maxBytes` it reads nothing. A file that
  // grows past the limit while read is refused as well.
  static Encoded encode(const std::filesystem::path& path, std::uint64_t maxBytes = kMaxBytes);

  // {"file": base64, "mimeType": mimeType} as JSON text, built in place in
  // `base64`'s buffer. Text that needs no escaping in JSON (Base64 never
  // does) goes in as it is; anything else is escaped as JSON would, at the
  // cost of a copy.
  static std::string scriptRequestBody(std::string base64, const std::string& mimeType);
};

}  // namespace quorlen::app
