/*
 * Builds the canned replies: json, text and empty all go through bytes, while never and
 * closeConnection only raise a flag on a default Reply.
 */
#include "tests/backend/reply.h"

namespace quorlen::test {

Reply Reply::json(int status, const nlohmann::ordered_json& body) {
  // dump() throws type_error when a string in the body is not valid UTF-8.
  return bytes(status, body.dump(), "application/json; charset=utf-8");
}

Reply Reply::text(int status, std::string text, std::string contentType) {
  return bytes(status, std::move(text), std::move(contentType));
}

Reply Reply::bytes(int status, std::string bytes, std::optional<std::string> contentType) {
  Reply r;
  r.status = status;
  r.body = std::move(bytes);
  r.contentType = std::move(contentType);
  return r;
}

Reply Reply::empty(int status) { return bytes(status, {}, std::nullopt); }

Reply Reply::never() {
  Reply r;
  r.neverAnswer = true;
  return r;
}

Reply Reply::closeConnection() {
  Reply r;
  r.hangUp = true;
  return r;
}

}  // namespace quorlen::test
