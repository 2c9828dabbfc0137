#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"
#include "app/core/models/model_decode_error.h"

namespace quorlen::app {

// Typed reads from one JSON object, with the rules every model follows: a key
// that is missing or null gives the default; a present value of another JSON
// type throws ModelDecodeError. Integers must be JSON integers (5.0 and 1e3
// are not), real numbers take any JSON number, flags only true or false,
// texts only strings (and valid UTF-8).
class JsonReader {
 public:
  using Json = nlohmann::json;

  // Throws when `record` is not a JSON object.
  explicit JsonReader(const Json& record);

  // The value under `key`; nullptr when the key is missing or null.
  const Json* find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // `key` when it holds a value, else `alternative`: the alternative is only
  // looked at when the first key is missing or null.
  std::string_view pick(std::string_view key, std::string_view alternative) const;

  std::string text(std::string_view key, std::string fallback = {}) const;
  std::optional<std::string> optionalText(std::string_view key) const;
  std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  double real(std::string_view key, double fallback = 0.0) const;
  bool flag(std::string_view key, bool fallback) const;
  std::vector<std::string> textList(std::string_view key, std::vector<std::string> fallback = {}) const;
  std::vector<std::int64_t> integerList(std::string_view key, std::vector<std::int64_t> fallback = {}) const;
  // Any JSON value in its text form: a string as it is, anything else as its
  // JSON text (12 gives "12").
  std::optional<std::string> textForm(std::string_view key) const;
  std::vector<std::string> textFormList(std::string_view key) const;
  std::optional<Json> object(std::string_view key) const;
  // A nested object read with the same rules; missing or null reads as {}.
  JsonReader child(std::string_view key) const;
  // An ISO 8601 text; an unreadable one is a format error.
  std::optional<DateTime> dateTime(std::string_view key) const;
  // The same for a time the backend wrote: without an offset it is UTC.
  std::optional<DateTime> backendDateTime(std::string_view key) const;

  // A JSON array decoded element by element with `decode` (a model's
  // fromJson); one bad element fails the whole read.
  template <typename Decode>
  auto list(std::string_view key, Decode decode) const {
    std::vector<std::invoke_result_t<Decode, const Json&>> result;
    const Json* value = find(key);
    if (!value) return result;
    if (!value->is_array()) fail(ModelDecodeError::Kind::type, key, "a list");
    result.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
      try {
        result.push_back(decode((*value)[i]));
      } catch (const ModelDecodeError& error) {
        throw error.within(path(key) + "[" + std::to_string(i) + "]");
      }
    }
    return result;
  }

  // A nested record decoded with `decode`; none when missing or null.
  template <typename Decode>
  auto nested(std::string_view key, Decode decode) const {
    std::optional<std::invoke_result_t<Decode, const Json&>> result;
    const Json* value = find(key);
    if (!value) return result;
    try {
      result.emplace(decode(*value));
    } catch (const ModelDecodeError& error) {
      throw error.within(path(key));
    }
    return result;
  }

 private:
  JsonReader(const Json& record, std::string prefix);

  std::string path(std::string_view key) const;
  std::string checkedText(std::string_view key, const Json& value) const;
  std::int64_t checkedInteger(std::string_view key, const Json& value) const;
  [[noreturn]] void fail(ModelDecodeError::Kind kind, std::string_view key, const char* expected) const;

  const Json* record_;
  // Where this object sits in the record being read ("ssoConfig."), so that
  // errors name the full path.
  std::string prefix_;
};

}  // namespace quorlen::app
