#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// The writing side of the models' JSON rules: none becomes null, dates and
// times become ISO 8601 texts.
class JsonWriter {
 public:
  using Json = nlohmann::ordered_json;
  static constexpr const char* kMasked = "<hidden>";

  template <typename T>
  static Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
  }
  static Json dateTime(DateTime time) { return IsoDateTime::format(time); }
  static Json dateTime(const std::optional<DateTime>& time) { return time ? dateTime(*time) : Json(); }
  // A secret in a debug description: whether it is set, never its value.
  static Json masked(const std::optional<std::string>& secret) { return secret ? Json(kMasked) : Json(); }
  static Json masked(const std::string& secret) { return secret.empty() ? Json("") : Json(kMasked); }
  // For debug descriptions: never throws, whatever the texts hold.
  static std::string debugText(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }
};

}  // namespace quorlen::app
