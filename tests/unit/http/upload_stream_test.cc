#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"
#include "platform/http/upload_stream.h"
#include "tests/support/test_support.h"

namespace quorlen::http {
namespace {

constexpr gsize kSendSize = 8192;  // what libsoup asks for at a time

struct Read {
  std::string bytes;
  glib::ErrorPtr error;
};

// Reads to the end or the first error the way libsoup does on the main loop.
Read readAsync(GInputStream* stream, gsize size = kSendSize) {
  struct State {
    Read result;
    std::string buffer;
    bool done = false;
    bool waiting = false;
  } state;
  state.buffer.resize(size);
  while (!state.done) {
    state.waiting = true;
    g_input_stream_read_async(
        stream, state.buffer.data(), size, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<State*>(data);
          const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, self->result.error.out());
          if (n > 0) self->result.bytes.append(self->buffer.data(), static_cast<std::size_t>(n));
          self->done = n <= 0;
          self->waiting = false;
        },
        &state);
    if (!test::pumpUntil([&] { return !state.waiting; })) {
      ADD_FAILURE() << "a read never completed";
      break;
    }
  }
  return std::move(state.result);
}

Read readBlocking(GInputStream* stream, gsize size) {
  Read result;
  std::string buffer(size, '\0');
  for (;;) {
    const gssize n = g_input_stream_read(stream, buffer.data(), size, nullptr, result.error.out());
    if (n <= 0) break;
    result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return result;
}

class UploadStreamTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(UploadStreamTest, EveryWayOfReadingGivesThePiecesInOrder) {
  const std::string whole = test::pseudoRandomBytes(UploadStream::kBlockSize * 2 + 4321, 1);
  const std::string ranged = test::pseudoRandomBytes(UploadStream::kBlockSize + 5000, 2);
  test::writeBinaryFile(dir.path() / "whole.bin", whole);
  test::writeBinaryFile(dir.path() / "ranged.bin", ranged);
  const std::string expected =
      "head\r\n" + whole + "\r\nmiddle\r\n" + ranged.substr(1000, UploadStream::kBlockSize - 7) + "tail";

  struct Mode {
    const char* name;
    std::function<Read(GInputStream*)> read;
  };
  const Mode modes[] = {
      {"async, libsoup's size", [](GInputStream* s) { return readAsync(s); }},
      {"async, larger than a block", [](GInputStream* s) { return readAsync(s, UploadStream::kBlockSize + 1); }},
      {"blocking, libsoup's size", [](GInputStream* s) { return readBlocking(s, kSendSize); }},
      {"blocking, odd size", [](GInputStream* s) { return readBlocking(s, 1000003); }},
  };
  UploadStream body;
  body.addBytes("head\r\n");
  body.addFile(dir.path() / "whole.bin");
  body.addBytes("\r\nmiddle\r\n");
  body.addFile(dir.path() / "ranged.bin", 1000, UploadStream::kBlockSize - 7);
  body.addFile(dir.path() / "ranged.bin", 5, 0);
  body.addBytes("tail");
  ASSERT_EQ(body.length(), expected.size());
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    body.rewind();
    Read read = mode.read(body.stream());
    EXPECT_FALSE(read.error) << read.error->message;
    EXPECT_EQ(read.bytes.size(), expected.size());
    EXPECT_TRUE(read.bytes == expected);
  }
  EXPECT_FALSE(body.failed());
}

// The sender on the main loop must not wait on a worker for each of its
// small reads: one block read ahead serves a block's worth of them at once.
TEST_F(UploadStreamTest, SmallReadsAreServedFromTheBlockReadAhead) {
  const std::string content = test::pseudoRandomBytes(UploadStream::kBlockSize * 3, 3);
  test::writeBinaryFile(dir.path() / "clip.bin", content);
  UploadStream body;
  body.addFile(dir.path() / "clip.bin");
  GInputStream* stream = body.stream();
  ASSERT_TRUE(G_IS_POLLABLE_INPUT_STREAM(stream));
  auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
  // What makes GIO read it without a worker thread per read.
  ASSERT_TRUE(g_pollable_input_stream_can_poll(pollable));

  std::string buffer(kSendSize, '\0');
  std::string sent;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Nothing held: the read says so and the block comes from a worker,
    // which wakes the loop through the stream's source.
    glib::ErrorPtr error;
    const gssize none =
        g_pollable_input_stream_read_nonblocking(pollable, buffer.data(), buffer.size(), nullptr, error.out());
    if (none < 0) {
      ASSERT_TRUE(g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) << error->message;
      bool ready = false;
      auto source = glib::SourcePtr::adopt(g_pollable_input_stream_create_source(pollable, nullptr));
      g_source_set_callback(
          source.get(),
          reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(+[](GObject*, gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
          })),
          &ready, nullptr);
      g_source_attach(source.get(), nullptr);
      ASSERT_TRUE(test::pumpUntil([&] { return ready; }));
      g_source_destroy(source.get());
    } else {
      sent.append(buffer.data(), static_cast<std::size_t>(none));
    }
    // A block's worth of reads, with no loop iteration between them.
    while (sent.size() < (round + 1) * UploadStream::kBlockSize) {
      const gssize n =
          g_pollable_input_stream_read_nonblocking(pollable, buffer.data(), buffer.size(), nullptr, error.out());
      ASSERT_GT(n, 0) << "at " << sent.size() << ": " << (error ? error->message : "end");
      sent.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  EXPECT_TRUE(sent == content);
}

TEST_F(UploadStreamTest, FileShorterThanMeasuredFailsAfterTheBytesBeforeIt) {
  const std::string content = test::pseudoRandomBytes(UploadStream::kBlockSize + 50000, 4);
  const std::size_t kept = UploadStream::kBlockSize / 2 + 3;
  struct Mode {
    const char* name;
    std::function<Read(GInputStream*)> read;
  };
  const Mode modes[] = {
      {"async", [](GInputStream* s) { return readAsync(s); }},
      {"blocking", [](GInputStream* s) { return readBlocking(s, kSendSize); }},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    const auto path = dir.path() / "shrinking.bin";
    test::writeBinaryFile(path, content);
    UploadStream body;
    body.addBytes("--\r\n");
    body.addFile(path);
    std::filesystem::resize_file(path, kept);
    EXPECT_FALSE(body.failed());
    Read read = mode.read(body.stream());
    ASSERT_TRUE(read.error);
    EXPECT_NE(std::string(read.error->message).find("shrinking.bin"), std::string::npos) << read.error->message;
    EXPECT_TRUE(read.bytes == "--\r\n" + content.substr(0, kept)) << read.bytes.size();
    EXPECT_TRUE(body.failed());
    EXPECT_NE(body.failure().find("became shorter"), std::string::npos) << body.failure();
  }
}

TEST_F(UploadStreamTest, ReadWaitingForItsBlockEndsWhenCancelled) {
  test::writeBinaryFile(dir.path() / "clip.bin", test::pseudoRandomBytes(UploadStream::kBlockSize, 5));
  UploadStream body;
  body.addFile(dir.path() / "clip.bin");
  auto cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::string buffer(kSendSize, '\0');
  struct Outcome {
    bool done = false;
    gssize read = 0;
    glib::ErrorPtr error;
  } outcome;
  g_input_stream_read_async(
      body.stream(), buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Outcome*>(data);
        self->read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, self->error.out());
        self->done = true;
      },
      &outcome);
  g_cancellable_cancel(cancellable.get());
  ASSERT_TRUE(test::pumpUntil([&] { return outcome.done; }));
  EXPECT_EQ(outcome.read, -1);
  EXPECT_TRUE(g_error_matches(outcome.error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED));
  EXPECT_FALSE(body.failed());
}

}  // namespace
}  // namespace quorlen::http
