/*
 * Reads typed values out of one JSON object and reports a mismatch as a ModelDecodeError that
 * carries the key's path. The typed reads reach the record through find(), which turns both a
 * missing key and a null into nullptr; that is where defaults and empty results come from. A
 * present value then has to pass a type check, and texts and integers share checkedText() and
 * checkedInteger() with the list reads. The reader keeps a pointer to the record, not a copy, so
 * the record must outlive the reader.
 */
#include "app/core/models/json_reader.h"

#include <limits>

namespace quorlen::app {
namespace {

using Kind = ModelDecodeError::Kind;

// Walks the text one sequence at a time: the lead byte gives the length, the first payload bits
// and the smallest code point that needs that length. E2 82 AC has length 3 and gives U+20AC,
// while C0 80 decodes to 0, below its minimum of 0x80, and is refused. An empty text passes.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if ((byte & 0xE0) == 0xC0) {
      length = 2, code = byte & 0x1F, minimum = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3, code = byte & 0x0F, minimum = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4, code = byte & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte in lead position (0x80 to 0xBF) and the bytes from 0xF8 up match none
      // of the patterns.
      return false;
    }
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not text.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Lives until the program exits, so a reader that child() builds on it keeps a valid record
// pointer.
const nlohmann::json& emptyObject() {
  static const nlohmann::json empty = nlohmann::json::object();
  return empty;
}

}  // namespace

JsonReader::JsonReader(const Json& record) : JsonReader(record, {}) {}

JsonReader::JsonReader(const Json& record, std::string prefix) : record_(&record), prefix_(std::move(prefix)) {
  if (!record.is_object()) {
    // The prefix ends in a dot, ready for a key to follow; the error is about the object itself,
    // so "ssoConfig." is reported as "ssoConfig". An empty prefix has no dot to cut, and size() -
    // 1 would wrap around.
    std::string where = prefix_.empty() ? std::string() : prefix_.substr(0, prefix_.size() - 1);
    throw ModelDecodeError(Kind::type, std::move(where), "an object");
  }
}

// The pointer leads into the record itself, so it holds only while the record is neither changed
// nor destroyed.
const nlohmann::json* JsonReader::find(std::string_view key) const {
  auto it = record_->find(key);
  if (it == record_->end() || it->is_null()) return nullptr;
  return &*it;
}

// Returns a key, not a value: when neither key holds anything the alternative comes back, and the
// read that follows gives its default.
std::string_view JsonReader::pick(std::string_view key, std::string_view alternative) const {
  return find(key) ? key : alternative;
}

std::string JsonReader::path(std::string_view key) const { return prefix_ + std::string(key); }

void JsonReader::fail(Kind kind, std::string_view key, const char* expected) const {
  throw ModelDecodeError(kind, path(key), expected);
}

// The type check comes first because get_ref() throws the library's own exception on a mismatch,
// which callers catching ModelDecodeError would miss.
std::string JsonReader::checkedText(std::string_view key, const Json& value) const {
  if (!value.is_string()) fail(Kind::type, key, "a text");
  const auto& text = value.get_ref<const std::string&>();
  if (!isValidUtf8(text)) fail(Kind::format, key, "valid UTF-8 text");
  return text;
}

// An empty string in the record is a present value and is returned as it is, not replaced by the
// fallback.
std::string JsonReader::text(std::string_view key, std::string fallback) const {
  const Json* value = find(key);
  return value ? checkedText(key, *value) : std::move(fallback);
}

std::optional<std::string> JsonReader::optionalText(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  return checkedText(key, *value);
}

std::int64_t JsonReader::checkedInteger(std::string_view key, const Json& value) const {
  if (!value.is_number_integer()) fail(Kind::type, key, "an integer");
  // The library can hold an integer as unsigned 64-bit. 9223372036854775808 fits there, but the
  // conversion below would turn it negative, so it is refused here.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    fail(Kind::type, key, "an integer within 64 bits");
  }
  return value.get<std::int64_t>();
}

std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  return checkedInteger(key, *value);
}

std::int64_t JsonReader::integer(std::string_view key, std::int64_t fallback) const {
  return optionalInteger(key).value_or(fallback);
}

double JsonReader::real(std::string_view key, double fallback) const {
  const Json* value = find(key);
  if (!value) return fallback;
  if (!value->is_number()) fail(Kind::type, key, "a number");
  // Integers are converted too; beyond 2^53 in magnitude they may be rounded.
  return value->get<double>();
}

bool JsonReader::flag(std::string_view key, bool fallback) const {
  const Json* value = find(key);
  if (!value) return fallback;
  if (!value->is_boolean()) fail(Kind::type, key, "true or false");
  return value->get<bool>();
}

// One bad element fails the whole read, and its index joins the key, so the second entry of "tags"
// is reported as "tags[1]". A null element is an error, since only find() treats null as missing.
// An empty array is a present value and gives an empty list, not the fallback.
std::vector<std::string> JsonReader::textList(std::string_view key, std::vector<std::string> fallback) const {
  const Json* value = find(key);
  if (!value) return fallback;
  if (!value->is_array()) fail(Kind::type, key, "a list of texts");
  std::vector<std::string> result;
  result.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    result.push_back(checkedText(std::string(key) + "[" + std::to_string(i) + "]", (*value)[i]));
  }
  return result;
}

std::vector<std::int64_t> JsonReader::integerList(std::string_view key, std::vector<std::int64_t> fallback) const {
  const Json* value = find(key);
  if (!value) return fallback;
  if (!value->is_array()) fail(Kind::type, key, "a list of integers");
  std::vector<std::int64_t> result;
  result.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    result.push_back(checkedInteger(std::string(key) + "[" + std::to_string(i) + "]", (*value)[i]));
  }
  return result;
}

std::optional<std::string> JsonReader::textForm(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (value->is_string()) return checkedText(key, *value);
  // Strings nested inside the value have not been through checkedText(); the replace handler puts
  // U+FFFD in place of invalid UTF-8, where the default one would throw.
  return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A null element stays in the list as the text "null", whereas textForm() gives none for a null
// value, because elements do not pass through find().
std::vector<std::string> JsonReader::textFormList(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return {};
  if (!value->is_array()) fail(Kind::type, key, "a list");
  std::vector<std::string> result;
  result.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    const Json& item = (*value)[i];
    if (item.is_string()) {
      result.push_back(checkedText(std::string(key) + "[" + std::to_string(i) + "]", item));
    } else {
      result.push_back(item.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
  return result;
}

std::optional<nlohmann::json> JsonReader::object(std::string_view key) const {
  const Json* value = find(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) fail(Kind::type, key, "an object");
  return *value;
}

// A present value that is not an object throws from the constructor. The prefix grows with each
// level: key "b" read inside "a." gives "a.b.", so an error further down still names the full
// path.
JsonReader JsonReader::child(std::string_view key) const {
  const Json* value = find(key);
  std::string prefix = path(key) + ".";
  if (!value) return JsonReader(emptyObject(), std::move(prefix));
  return JsonReader(*value, std::move(prefix));
}

std::optional<DateTime> JsonReader::backendDateTime(std::string_view key) const {
  auto text = optionalText(key);
  if (!text) return std::nullopt;
  auto parsed = IsoDateTime::parseUtc(*text);
  if (!parsed) fail(Kind::format, key, "an ISO 8601 date and time");
  return parsed;
}

// Differs from backendDateTime() only in the parser. For a text without an offset, taking the
// wrong one shifts the result by the local UTC offset.
std::optional<DateTime> JsonReader::dateTime(std::string_view key) const {
  auto text = optionalText(key);
  if (!text) return std::nullopt;
  auto parsed = IsoDateTime::parse(*text);
  if (!parsed) fail(Kind::format, key, "an ISO 8601 date and time");
  return parsed;
}

}  // namespace quorlen::app
