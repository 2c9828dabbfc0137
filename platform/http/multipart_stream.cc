#include "platform/http/multipart_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/http/error.h"

namespace quorlen::http {

struct MultipartStream::Source {
  struct Segment {
    std::string bytes;
    int fd = -1;  // a file part when >= 0
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string fileName;
  };
  std::vector<Segment> segments;
  // Read position; only touched by the one read in flight.
  std::size_t index = 0;
  std::uint64_t position = 0;

  std::atomic<bool> failed{false};
  mutable std::mutex mutex;
  std::string failure;

  ~Source() {
    for (auto& s : segments) {
      if (s.fd >= 0) ::close(s.fd);
    }
  }

  void fail(std::string message) {
    std::lock_guard lock(mutex);
    failure = std::move(message);
    failed = true;
  }

  gssize read(void* buffer, gsize count, GError** error) {
    while (index < segments.size()) {
      Segment& s = segments[index];
      const std::uint64_t left = s.length - position;
      if (left == 0) {
        ++index;
        position = 0;
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
      if (s.fd < 0) {
        std::memcpy(buffer, s.bytes.data() + position, n);
        position += n;
        return static_cast<gssize>(n);
      }
      ssize_t got;
      do {
        got = ::pread(s.fd, buffer, n, static_cast<off_t>(s.offset + position));
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        std::string message = "Cannot read upload file " + s.fileName + ": " +
                              (got < 0 ? std::string(g_strerror(errno)) : "the file became shorter during the upload");
        fail(message);
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, message.c_str());
        return -1;
      }
      position += static_cast<std::uint64_t>(got);
      return got;
    }
    return 0;
  }
};

}  // namespace quorlen::http

// The GInputStream subclass; its instance holds a reference to the shared
// Source so the C++ side can read the failure after the stream is gone.
struct QuorlenMultipartInput {
  GInputStream parent;
  std::shared_ptr<quorlen::http::MultipartStream::Source>* source;
};
struct QuorlenMultipartInputClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuorlenMultipartInput, quorlen_multipart_input, G_TYPE_INPUT_STREAM)

static gssize quorlen_multipart_input_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                                           GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  auto* self = reinterpret_cast<QuorlenMultipartInput*>(stream);
  return (*self->source)->read(buffer, count, error);
}

static void quorlen_multipart_input_finalize(GObject* object) {
  auto* self = reinterpret_cast<QuorlenMultipartInput*>(object);
  delete self->source;
  self->source = nullptr;
  G_OBJECT_CLASS(quorlen_multipart_input_parent_class)->finalize(object);
}

static void quorlen_multipart_input_class_init(QuorlenMultipartInputClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorlen_multipart_input_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = quorlen_multipart_input_read;
}

static void quorlen_multipart_input_init(QuorlenMultipartInput* self) { self->source = nullptr; }

namespace quorlen::http {

namespace {

// Form field names and file names go inside quotes; quotes and line breaks
// are escaped the way browsers do it.
std::string quoted(const std::string& value) {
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

MultipartStream::MultipartStream(const MultipartBody& body) : source_(std::make_shared<Source>()) {
  std::string boundary;
  do {
    boundary = randomBoundary();
  } while (contains(body, boundary));
  contentType_ = "multipart/form-data; boundary=" + boundary;

  auto& segments = source_->segments;
  auto text = [&](std::string bytes) {
    if (!segments.empty() && segments.back().fd < 0) {
      segments.back().bytes += bytes;
      segments.back().length += bytes.size();
      return;
    }
    Source::Segment s;
    s.length = bytes.size();
    s.bytes = std::move(bytes);
    segments.push_back(std::move(s));
  };

  for (const auto& part : body.parts()) {
    std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(part.name);
    if (part.kind == MultipartBody::Part::Kind::Field) {
      text(head + "\r\n\r\n" + part.data + "\r\n");
      continue;
    }
    head += "; filename=" + quoted(part.fileName) + "\r\n";
    if (!part.contentType.empty()) head += "Content-Type: " + part.contentType + "\r\n";
    text(head + "\r\n");
    if (part.kind == MultipartBody::Part::Kind::Bytes) {
      text(part.data + "\r\n");
      continue;
    }

    const std::string shown = part.path.string();
    int fd = ::open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(Error::Kind::File, "Cannot read upload file " + shown + ": " + g_strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw Error(Error::Kind::File, "Cannot read upload file " + shown + ": not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t length = part.length.value_or(size >= part.offset ? size - part.offset : 0);
    if (part.offset > size || length > size - part.offset) {
      ::close(fd);
      throw Error(Error::Kind::File, "Cannot read upload file " + shown + ": the range lies beyond its end");
    }
    Source::Segment s;
    s.fd = fd;
    s.offset = part.offset;
    s.length = length;
    s.fileName = shown;
    segments.push_back(std::move(s));
    text("\r\n");
  }
  text("--" + boundary + "--\r\n");

  for (const auto& s : segments) contentLength_ += s.length;

  auto* input = static_cast<QuorlenMultipartInput*>(g_object_new(quorlen_multipart_input_get_type(), nullptr));
  input->source = new std::shared_ptr<Source>(source_);
  stream_ = G_INPUT_STREAM(input);
}

MultipartStream::~MultipartStream() { g_object_unref(stream_); }

bool MultipartStream::failed() const { return source_->failed; }

std::string MultipartStream::failure() const {
  std::lock_guard lock(source_->mutex);
  return source_->failure;
}

}  // namespace quorlen::http
