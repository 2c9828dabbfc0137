#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::http {

// A multipart/form-data body: text fields and file parts, sent in the order
// they were added. File parts are streamed from disk when the request is sent
// (see MultipartStream), so a large file is never held in memory.
class MultipartBody {
 public:
  struct Part {
    enum class Kind { Field, File, Bytes };
    Kind kind = Kind::Field;
    std::string name;
    std::string data;  // the field's value, or the bytes of a Bytes part
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;  // none: to the end of the file
    std::string fileName;
    std::string contentType;
  };

  MultipartBody& field(std::string name, std::string value);
  MultipartBody& file(std::string name, std::filesystem::path path, std::string fileName,
                      std::string contentType = "application/octet-stream");
  // `length` bytes of the file from `offset` (one chunk of a chunked upload).
  MultipartBody& fileRange(std::string name, std::filesystem::path path, std::uint64_t offset, std::uint64_t length,
                           std::string fileName, std::string contentType = "application/octet-stream");
  // A file part whose content is already in memory.
  MultipartBody& bytes(std::string name, std::string data, std::string fileName,
                       std::string contentType = "application/octet-stream");

  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};

}  // namespace quorlen::http
