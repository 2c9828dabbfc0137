/*
 * Turns a list of parts into one framed upload: the constructor picks a boundary, then queues part
 * headers, in-memory data and file ranges in order on an UploadStream. That stream afterwards
 * supplies the length, the bytes and the failure state, while the boundary is kept only inside the
 * content type.
 */
#include "platform/http/multipart_stream.h"

#include <algorithm>

namespace quorlen::http {

namespace {

// Form field names and file names go inside quotes; quotes and line breaks
// are escaped the way browsers do it.
std::string quoted(const std::string& value) {
  // The value a"b becomes "a%22b" with its outer quotes; a percent sign already present passes
  // through unchanged.
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

std::string randomBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "quorlen-boundary-";
  for (int i = 0; i < 32; ++i) out.push_back(kHex[g_random_int_range(0, 16)]);
  return out;
}

bool contains(const MultipartBody& body, const std::string& text) {
  return std::any_of(body.parts().begin(), body.parts().end(),
                     [&](const auto& p) { return p.data.find(text) != std::string::npos; });
}

}  // namespace

MultipartStream::MultipartStream(const MultipartBody& body) {
  std::string boundary;
  // Draws again while the boundary occurs in a part's in-memory data, since it would end that part
  // early.
  do {
    boundary = randomBoundary();
  } while (contains(body, boundary));
  contentType_ = "multipart/form-data; boundary=" + boundary;

  for (const auto& part : body.parts()) {
    std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(part.name);
    if (part.kind == MultipartBody::Part::Kind::Field) {
      body_.addBytes(head + "\r\n\r\n" + part.data + "\r\n");
      continue;
    }
    head += "; filename=" + quoted(part.fileName) + "\r\n";
    if (!part.contentType.empty()) head += "Content-Type: " + part.contentType + "\r\n";
    // This empty line ends the part's headers, whether or not a Content-Type line was written.
    body_.addBytes(head + "\r\n");
    if (part.kind == MultipartBody::Part::Kind::Bytes) {
      body_.addBytes(part.data + "\r\n");
      continue;
    }
    body_.addFile(part.path, part.offset, part.length);
    // The line break belongs to the framing, not the file, and puts the next delimiter on its own
    // line.
    body_.addBytes("\r\n");
  }
  // The trailing dashes mark the end of the body; with no parts, this line is all that is sent.
  body_.addBytes("--" + boundary + "--\r\n");
}

}  // namespace quorlen::http
