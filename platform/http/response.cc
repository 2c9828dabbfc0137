/*
 * Parses the Content-Type header once, in the constructor, and keeps the media type and charset
 * beside the raw body. Decoded results are not cached: each call to text() or a JSON accessor
 * decodes the body again through TextDecoder. JSON goes through text() first, so a charset error
 * is thrown before any syntax is looked at.
 */
#include "platform/http/response.h"

#include <algorithm>

#include "platform/http/decode_error.h"
#include "platform/http/text_decoder.h"
#include "platform/text/text_trim.h"

namespace quorlen::http {

namespace {

std::string toLower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::string unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    // The backslash is dropped and the character after it kept, so "a\"b" yields a"b. A backslash
    // right before the closing quote stays, since skipping it would take that quote into the
    // value.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

// "text/html; charset=ISO-8859-1" → media type and charset parameter.
void parseContentType(std::string_view header, std::string& mediaType, std::optional<std::string>& charset) {
  size_t semi = header.find(';');
  const std::string type = text::trimBlanks(header.substr(0, semi));
  // An empty type leaves the caller's default in place.
  if (!type.empty()) mediaType = toLower(type);
  while (semi != std::string_view::npos) {
    header.remove_prefix(semi + 1);
    semi = header.find(';');
    const std::string param = text::trimBlanks(header.substr(0, semi));
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    if (equalsIgnoreCase(text::trimBlanks(param.substr(0, eq)), "charset")) {
      // The first charset parameter wins, and its value keeps its case.
      charset = unquote(text::trimBlanks(param.substr(eq + 1)));
      return;
    }
  }
}

// One catch serves both instantiations, as json and ordered_json throw the same parse_error type.
template <typename Json>
Json parseJson(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's own message quotes the body, which may hold credentials.
    throw DecodeError("Reply is not valid JSON (syntax error at byte " + std::to_string(e.byte) + ")");
  }
}

}  // namespace

Response::Response(int status, std::string reason, Headers headers, std::string body)
    : status_(status), reason_(std::move(reason)), headers_(std::move(headers)), body_(std::move(body)) {
  if (auto contentType = findHeader(headers_, "Content-Type")) parseContentType(*contentType, mediaType_, charset_);
}

std::string Response::text() const { return TextDecoder::decode(body_, mediaType_, charset_); }

nlohmann::json Response::json() const { return parseJson<nlohmann::json>(text()); }

nlohmann::json Response::jsonObject() const {
  nlohmann::json data = json();
  if (!data.is_object()) throw DecodeError("the reply is not a JSON object");
  return data;
}

nlohmann::json Response::jsonList() const {
  nlohmann::json data = json();
  if (!data.is_array()) throw DecodeError("the reply is not a JSON list");
  return data;
}

// Keeps object keys in the order of the reply, where json() sorts them.
nlohmann::ordered_json Response::orderedJson() const { return parseJson<nlohmann::ordered_json>(text()); }

}  // namespace quorlen::http
