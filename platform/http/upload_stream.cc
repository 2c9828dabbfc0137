#include "platform/http/upload_stream.h"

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

struct UploadStream::Source {
  struct Segment {
    std::string bytes;
    int fd = -1;  // a file range when >= 0
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string fileName;
  };
  std::vector<Segment> segments;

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

  // Each stream object reads with its own cursor: a message sent again
  // starts over on a fresh stream while a read of the old one may still run.
  struct Cursor {
    std::size_t index = 0;
    std::uint64_t position = 0;
  };

  gssize read(Cursor& cursor, void* buffer, gsize count, GError** error) {
    auto& [index, position] = cursor;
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
struct QuorlenUploadInput {
  GInputStream parent;
  std::shared_ptr<quorlen::http::UploadStream::Source>* source;
  quorlen::http::UploadStream::Source::Cursor* cursor;
};
struct QuorlenUploadInputClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuorlenUploadInput, quorlen_upload_input, G_TYPE_INPUT_STREAM)

static gssize quorlen_upload_input_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                                        GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  auto* self = reinterpret_cast<QuorlenUploadInput*>(stream);
  return (*self->source)->read(*self->cursor, buffer, count, error);
}

static void quorlen_upload_input_finalize(GObject* object) {
  auto* self = reinterpret_cast<QuorlenUploadInput*>(object);
  delete self->source;
  self->source = nullptr;
  delete self->cursor;
  self->cursor = nullptr;
  G_OBJECT_CLASS(quorlen_upload_input_parent_class)->finalize(object);
}

static void quorlen_upload_input_class_init(QuorlenUploadInputClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorlen_upload_input_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = quorlen_upload_input_read;
}

static void quorlen_upload_input_init(QuorlenUploadInput* self) {
  self->source = nullptr;
  self->cursor = nullptr;
}

namespace quorlen::http {

UploadStream::UploadStream() : source_(std::make_shared<Source>()) {}

UploadStream::~UploadStream() = default;

void UploadStream::addBytes(std::string bytes) {
  length_ += bytes.size();
  auto& segments = source_->segments;
  if (!segments.empty() && segments.back().fd < 0) {
    segments.back().bytes += bytes;
    segments.back().length += bytes.size();
    return;
  }
  Source::Segment s;
  s.length = bytes.size();
  s.bytes = std::move(bytes);
  segments.push_back(std::move(s));
}

void UploadStream::addFile(const std::filesystem::path& path, std::uint64_t offset,
                           std::optional<std::uint64_t> length) {
  const std::string shown = path.string();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(Error::Kind::File, "Cannot read upload file " + shown + ": " + g_strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(Error::Kind::File, "Cannot read upload file " + shown + ": not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t taken = length.value_or(size >= offset ? size - offset : 0);
  if (offset > size || taken > size - offset) {
    ::close(fd);
    throw Error(Error::Kind::File, "Cannot read upload file " + shown + ": the range lies beyond its end");
  }
  Source::Segment s;
  s.fd = fd;
  s.offset = offset;
  s.length = taken;
  s.fileName = shown;
  source_->segments.push_back(std::move(s));
  length_ += taken;
}

GInputStream* UploadStream::stream() {
  if (!stream_) {
    auto* input = static_cast<QuorlenUploadInput*>(g_object_new(quorlen_upload_input_get_type(), nullptr));
    input->source = new std::shared_ptr<Source>(source_);
    input->cursor = new Source::Cursor();
    stream_ = glib::ObjectPtr<GInputStream>::adopt(G_INPUT_STREAM(input));
  }
  return stream_.get();
}

void UploadStream::rewind() { stream_.reset(); }

bool UploadStream::failed() const { return source_->failed; }

std::string UploadStream::failure() const {
  std::lock_guard lock(source_->mutex);
  return source_->failure;
}

}  // namespace quorlen::http
