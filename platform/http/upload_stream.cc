#include "platform/http/upload_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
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

  struct Cursor {
    std::size_t index = 0;
    std::uint64_t position = 0;
  };

  // Fills `buffer` from the cursor on; fewer bytes at the end of the body,
  // or before a file read that failed or came up short (`failure` says why).
  std::size_t fill(Cursor& cursor, char* buffer, std::size_t count, std::string& failure) const {
    auto& [index, position] = cursor;
    std::size_t done = 0;
    while (done < count && index < segments.size()) {
      const Segment& s = segments[index];
      const std::uint64_t left = s.length - position;
      if (left == 0) {
        ++index;
        position = 0;
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, left));
      if (s.fd < 0) {
        std::memcpy(buffer + done, s.bytes.data() + position, n);
        position += n;
        done += n;
        continue;
      }
      ssize_t got;
      do {
        got = ::pread(s.fd, buffer + done, n, static_cast<off_t>(s.offset + position));
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        failure = "Cannot read upload file " + s.fileName + ": " +
                  (got < 0 ? std::string(g_strerror(errno)) : "the file became shorter during the upload");
        break;
      }
      position += static_cast<std::uint64_t>(got);
      done += static_cast<std::size_t>(got);
    }
    return done;
  }
};

// One stream's read-ahead. A worker fills the next block while the sender
// takes bytes from the one before; a read failure is kept until the sender
// has taken every byte before it, so it surfaces where it happened.
struct UploadStream::Reader {
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t taken = 0;
  };
  static constexpr std::size_t kDepth = 2;

  explicit Reader(std::shared_ptr<Source> source) : source(std::move(source)) {}

  const std::shared_ptr<Source> source;
  std::mutex mutex;
  std::condition_variable changed;
  // Moved only by the one fill in progress (`filling`).
  Source::Cursor cursor;
  std::deque<Block> ready;
  std::vector<std::unique_ptr<char[]>> spare;
  bool filling = false;
  bool end = false;
  std::optional<std::string> failure;

  bool readableLocked() const { return !ready.empty() || end || failure; }

  bool readable() {
    std::lock_guard lock(mutex);
    return readableLocked();
  }

  // Under the lock: the next bytes held, 0 at the end, -1 on the failure;
  // nullopt when nothing is held yet.
  std::optional<gssize> takeLocked(void* buffer, std::size_t count, GError** error) {
    if (!ready.empty()) {
      Block& front = ready.front();
      const std::size_t n = std::min(count, front.size - front.taken);
      std::memcpy(buffer, front.bytes.get() + front.taken, n);
      front.taken += n;
      if (front.taken == front.size) {
        spare.push_back(std::move(front.bytes));
        ready.pop_front();
      }
      return static_cast<gssize>(n);
    }
    if (failure) {
      source->fail(*failure);
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure->c_str());
      return -1;
    }
    if (end) return 0;
    return std::nullopt;
  }

  bool shouldFillLocked() const { return !filling && !end && !failure && ready.size() < kDepth; }

  std::unique_ptr<char[]> startFillLocked() {
    filling = true;
    if (spare.empty()) return std::unique_ptr<char[]>(new char[kBlockSize]);
    auto bytes = std::move(spare.back());
    spare.pop_back();
    return bytes;
  }

  // Reads one block without the lock (the cursor is the filler's alone).
  void fill(std::unique_ptr<char[]> bytes) {
    std::string failed;
    const std::size_t got = source->fill(cursor, bytes.get(), kBlockSize, failed);
    {
      std::lock_guard lock(mutex);
      filling = false;
      if (got > 0) ready.push_back(Block{std::move(bytes), got, 0});
      if (!failed.empty()) {
        failure = std::move(failed);
      } else if (got < kBlockSize) {
        end = true;
      }
    }
    changed.notify_all();
  }

  // The blocking read: waits for a fill in progress or fills in the caller's
  // thread.
  gssize read(void* buffer, std::size_t count, GError** error) {
    std::unique_lock lock(mutex);
    for (;;) {
      if (auto n = takeLocked(buffer, count, error)) return *n;
      if (filling) {
        changed.wait(lock);
        continue;
      }
      auto bytes = startFillLocked();
      lock.unlock();
      fill(std::move(bytes));
      lock.lock();
    }
  }
};

}  // namespace quorlen::http

// The GInputStream subclass; its instance holds a reference to its Reader,
// and through it to the shared Source, so the C++ side can read the failure
// after the stream is gone and a fill still running finds its memory.
struct QuorlenUploadInput {
  GInputStream parent;
  std::shared_ptr<quorlen::http::UploadStream::Reader>* reader;
};
struct QuorlenUploadInputClass {
  GInputStreamClass parent_class;
};

static void quorlen_upload_input_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorlenUploadInput, quorlen_upload_input, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, quorlen_upload_input_pollable_init))

namespace {

using quorlen::http::UploadStream;

std::shared_ptr<UploadStream::Reader>& readerOf(gpointer stream) {
  return *reinterpret_cast<QuorlenUploadInput*>(stream)->reader;
}

struct Fill {
  std::shared_ptr<UploadStream::Reader> reader;
  std::unique_ptr<char[]> bytes;
};

void fillInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* fill = static_cast<Fill*>(data);
  fill->reader->fill(std::move(fill->bytes));
  g_task_return_boolean(task, TRUE);
}

// Starts a fill on a worker; its completion wakes the reading thread's loop,
// where the ready source sees the new block.
void startFill(GInputStream* stream, std::unique_lock<std::mutex>& lock) {
  auto& reader = readerOf(stream);
  if (!reader->shouldFillLocked()) return;
  auto* fill = new Fill{reader, reader->startFillLocked()};
  lock.unlock();
  GTask* task = g_task_new(stream, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, fill, [](gpointer data) { delete static_cast<Fill*>(data); });
  g_task_run_in_thread(task, &fillInThread);
  g_object_unref(task);
  lock.lock();
}

// Ready while the reader holds bytes, reached the end or failed.
struct ReadySource {
  GSource base;
  std::shared_ptr<UploadStream::Reader>* reader;
};

gboolean readyPrepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return (*reinterpret_cast<ReadySource*>(source)->reader)->readable();
}

gboolean readyCheck(GSource* source) { return (*reinterpret_cast<ReadySource*>(source)->reader)->readable(); }

gboolean readyDispatch(GSource*, GSourceFunc callback, gpointer data) {
  if (callback) callback(data);
  return G_SOURCE_CONTINUE;
}

void readyFinalize(GSource* source) {
  auto* self = reinterpret_cast<ReadySource*>(source);
  delete self->reader;
  self->reader = nullptr;
}

GSourceFuncs readySourceFuncs = {readyPrepare, readyCheck, readyDispatch, readyFinalize, nullptr, nullptr};

}  // namespace

static gssize quorlen_upload_input_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                                        GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return readerOf(stream)->read(buffer, count, error);
}

static gboolean quorlen_upload_input_can_poll(GPollableInputStream*) { return TRUE; }

static gboolean quorlen_upload_input_is_readable(GPollableInputStream* stream) { return readerOf(stream)->readable(); }

static GSource* quorlen_upload_input_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  auto* ready = reinterpret_cast<ReadySource*>(g_source_new(&readySourceFuncs, sizeof(ReadySource)));
  ready->reader = new std::shared_ptr<UploadStream::Reader>(readerOf(stream));
  g_source_set_static_name(&ready->base, "upload stream ready");
  // Built by hand rather than with g_pollable_source_new_full, which would
  // give the ready source a callback closure it cannot take.
  GSource* pollable = g_pollable_source_new(G_OBJECT(stream));
  g_source_add_child_source(pollable, &ready->base);
  g_source_unref(&ready->base);
  if (cancellable) {
    GSource* cancelled = g_cancellable_source_new(cancellable);
    g_source_set_dummy_callback(cancelled);
    g_source_add_child_source(pollable, cancelled);
    g_source_unref(cancelled);
  }
  return pollable;
}

static gssize quorlen_upload_input_read_nonblocking(GPollableInputStream* pollable, void* buffer, gsize count,
                                                    GError** error) {
  auto* stream = G_INPUT_STREAM(pollable);
  auto& reader = readerOf(stream);
  std::unique_lock lock(reader->mutex);
  auto taken = reader->takeLocked(buffer, count, error);
  // Keeps the next block coming while this one is sent.
  startFill(stream, lock);
  if (taken) return *taken;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "The next block is being read");
  return -1;
}

static void quorlen_upload_input_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = quorlen_upload_input_can_poll;
  iface->is_readable = quorlen_upload_input_is_readable;
  iface->create_source = quorlen_upload_input_create_source;
  iface->read_nonblocking = quorlen_upload_input_read_nonblocking;
}

static void quorlen_upload_input_finalize(GObject* object) {
  auto* self = reinterpret_cast<QuorlenUploadInput*>(object);
  delete self->reader;
  self->reader = nullptr;
  G_OBJECT_CLASS(quorlen_upload_input_parent_class)->finalize(object);
}

// Read from memory, the body is ready again at every turn of the loop; its
// reads complete below GTK's drawing so that a fast upload leaves the window
// its frames (the sender asks at the default priority).
static void quorlen_upload_input_read_async(GInputStream* stream, void* buffer, gsize count, int priority,
                                            GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  G_INPUT_STREAM_CLASS(quorlen_upload_input_parent_class)
      ->read_async(stream, buffer, count, std::max(priority, G_PRIORITY_DEFAULT_IDLE), cancellable, callback, data);
}

static void quorlen_upload_input_class_init(QuorlenUploadInputClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorlen_upload_input_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = quorlen_upload_input_read;
  G_INPUT_STREAM_CLASS(klass)->read_async = quorlen_upload_input_read_async;
}

static void quorlen_upload_input_init(QuorlenUploadInput* self) { self->reader = nullptr; }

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
    input->reader = new std::shared_ptr<Reader>(std::make_shared<Reader>(source_));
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
