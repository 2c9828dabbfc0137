/*
 * Cleans free text in three passes: UTF-8 repair, secret redaction, then removal of URL queries
 * and fragments.
 */
#include "app/core/telemetry/redacted_text.h"

#include "platform/http/text_decoder.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

// Where a URL written inside free text ends.
bool endsUrl(char c) {
  // Without the cast, bytes of multi-byte characters could be negative, count as control
  // characters and end the URL early.
  return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Replaces one bad byte at a time and rescans what follows it.
std::string validUtf8(std::string_view text) {
  std::string out;
  for (size_t bad = http::TextDecoder::invalidUtf8At(text); bad != std::string_view::npos;
       bad = http::TextDecoder::invalidUtf8At(text)) {
    out.append(text.substr(0, bad));
    out.append("\uFFFD");
    text.remove_prefix(bad + 1);
  }
  out.append(text);
  return out;
}

}  // namespace

std::string RedactedText::withoutUrlQueries(std::string_view text) {
  std::string out(text);
  for (size_t scheme = out.find("://"); scheme != std::string::npos; scheme = out.find("://", scheme + 3)) {
    size_t end = scheme + 3;
    while (end < out.size() && !endsUrl(out[end])) ++end;
    // The search can run past this URL or find nothing (npos); both compare as not below `end`, so
    // nothing is erased.
    size_t query = out.find_first_of("?#", scheme + 3);
    if (query < end) out.erase(query, end - query);
  }
  return out;
}

std::string RedactedText::of(std::string_view text) { return withoutUrlQueries(log::redact(validUtf8(text))); }

}  // namespace quorlen::app
