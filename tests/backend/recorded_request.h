#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the test backend received it.
struct RecordedRequest {
  struct Part {
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;  // empty when the part has none
    std::string body;
  };

  std::string method;
  std::string path;    // as sent, still percent-encoded
  std::string query;   // raw, as sent; empty when there is none
  HeaderList headers;  // in the order libsoup's parser keeps them
  std::string body;
  std::vector<Part> parts;                    // multipart/form-data parts, in order
  std::map<std::string, std::string> params;  // ":name" segments of the route, decoded

  std::optional<std::string> header(std::string_view name) const;
  // The query decoded form-style, members in order.
  std::vector<std::pair<std::string, std::string>> queryItems() const;
  std::optional<std::string> queryValue(std::string_view name) const;
  // Throws nlohmann::json::parse_error when the body is not JSON.
  nlohmann::ordered_json json() const;
};

}  // namespace quorlen::test
