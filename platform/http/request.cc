/*
 * Fills in a Request through chainable setters; the body setters share one variant, so the last
 * call wins and drops the earlier body.
 */
#include "platform/http/request.h"

namespace quorlen::http {

Request& Request::addHeader(std::string name, std::string value) {
  // Appends without looking for the name, so adding it twice keeps both lines, unlike setHeader.
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::setJson(nlohmann::ordered_json json) {
  body = std::move(json);
  return *this;
}

Request& Request::setBody(std::string bytes, std::string contentType) {
  body = RawBody{std::move(bytes), std::move(contentType)};
  return *this;
}

Request& Request::setBodyFromFile(std::filesystem::path path, std::string contentType) {
  body = FileBody{std::move(path), std::move(contentType)};
  return *this;
}

Request& Request::setMultipart(MultipartBody multipart) {
  body = std::move(multipart);
  return *this;
}

}  // namespace quorlen::http
