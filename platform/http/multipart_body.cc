/*
 * Collects the parts of a form body by appending one Part per call and returning the body, so
 * calls can be chained. Files are neither opened nor measured here; path and range are only
 * recorded, and MultipartStream reads them later.
 */
#include "platform/http/multipart_body.h"

namespace quorlen::http {

MultipartBody& MultipartBody::field(std::string name, std::string value) {
  Part p;
  p.kind = Part::Kind::Field;
  p.name = std::move(name);
  p.data = std::move(value);
  parts_.push_back(std::move(p));
  return *this;
}

MultipartBody& MultipartBody::file(std::string name, std::filesystem::path path, std::string fileName,
                                   std::string contentType) {
  Part p;
  p.kind = Part::Kind::File;
  p.name = std::move(name);
  p.path = std::move(path);
  p.fileName = std::move(fileName);
  p.contentType = std::move(contentType);
  // Offset stays 0 and length stays unset, which together mean the whole file.
  parts_.push_back(std::move(p));
  return *this;
}

MultipartBody& MultipartBody::fileRange(std::string name, std::filesystem::path path, std::uint64_t offset,
                                        std::uint64_t length, std::string fileName, std::string contentType) {
  file(std::move(name), std::move(path), std::move(fileName), std::move(contentType));
  // file() has just appended the part, so back() is that one; its range is narrowed in place.
  parts_.back().offset = offset;
  parts_.back().length = length;
  return *this;
}

MultipartBody& MultipartBody::bytes(std::string name, std::string data, std::string fileName, std::string contentType) {
  Part p;
  p.kind = Part::Kind::Bytes;
  p.name = std::move(name);
  p.data = std::move(data);
  p.fileName = std::move(fileName);
  p.contentType = std::move(contentType);
  parts_.push_back(std::move(p));
  return *this;
}

}  // namespace quorlen::http
