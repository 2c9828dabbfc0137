/*
 * Checks how bodies move between disk and network: uploads from files and multipart forms, and
 * downloads into a target file. A test writes a file with known bytes, sends or fetches it through
 * the client, and compares what the backend recorded or what landed on disk, along with the
 * progress reports. Failures must come out as an Error of the right kind and leave the target
 * folder as it was. Stall limits are measured on a fake clock, so the test moves time itself while
 * the data flows for real.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/http/error.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::http {
namespace {

using namespace std::chrono_literals;
using test::Reply;

// Sizes the string from the file first and then reads in binary, so the bytes compare exactly.
// file_size throws when the file is missing, which fails the test.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string out(std::filesystem::file_size(path), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return out;
}

// A directory iterator promises no order, hence the sort. The tests use the list to show that no
// partial file stays next to the target.
std::vector<std::string> listDir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class HttpTransferTest : public ::testing::Test {
 protected:
  std::string url(const std::string& path) const { return backend.baseUrl() + path; }

  // Declared first and so destroyed last: the client and the backend are gone before the folder
  // with their files is removed.
  test::TempDir dir;
  test::TestBackend backend;
  Client client;
};

TEST_F(HttpTransferTest, MultipartSendsFieldsInOrderAndStreamsTheFileFromDisk) {
  // 5 MiB and 123 bytes, 5,243,003 in all. The odd tail makes the last read a short one for
  // power-of-two buffers.
  const std::string content = test::pseudoRandomBytes((5 << 20) + 123);
  const auto path = dir.path() / "clip.bin";
  test::writeBinaryFile(path, content);
  backend.on("POST", "/upload", Reply::json(200, {{"secure_url", "https://media.example/v.mp4"}}));

  MultipartBody form;
  form.field("api_key", "k-1").field("timestamp", "1700000000").field("signature", "s1g").field("folder", "videos");
  form.field("type", "private").file("file", path, "relatório.bin");
  Request request("POST", url("/upload"));
  // This Content-Type must be replaced, not kept as setJson keeps one: the multipart type carries
  // the boundary, without which the receiver cannot split the body.
  request.addHeader("Content-Type", "application/json").addHeader("Authorization", "Bearer t");
  request.setMultipart(form);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  request.onUploadProgress = [&](std::uint64_t sent, std::uint64_t total) { progress.emplace_back(sent, total); };

  Response reply = test::await(client.send(std::move(request)));
  EXPECT_EQ(reply.status(), 200);

  auto recorded = backend.requests();
  ASSERT_EQ(recorded.size(), 1u);
  const auto& r = recorded[0];
  EXPECT_EQ(r.header("Content-Type")->rfind("multipart/form-data; boundary=", 0), 0u);
  // The length covers the whole framed body and is sent up front, so the size of the file has to
  // be known before its bytes are read.
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  std::vector<std::string> names;
  for (const auto& part : r.parts) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"api_key", "timestamp", "signature", "folder", "type", "file"}));
  ASSERT_EQ(r.parts.size(), 6u);
  EXPECT_EQ(r.parts[0].body, "k-1");
  EXPECT_EQ(r.parts[4].body, "private");
  EXPECT_FALSE(r.parts[0].fileName);
  EXPECT_EQ(r.parts[5].fileName, "relatório.bin");
  EXPECT_EQ(r.parts[5].contentType, "application/octet-stream");
  // Compared inside EXPECT_TRUE so that a failure doesn't print megabytes of binary.
  EXPECT_TRUE(r.parts[5].body == content) << "file part differs from the file";

  ASSERT_FALSE(progress.empty());
  // The total stays the same, so sorted pairs mean that the sent count never goes back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress counts the body with its boundaries and part headers, so it ends above the size of
  // the file alone.
  EXPECT_EQ(progress.back().first, r.body.size());
  EXPECT_EQ(progress.back().second, r.body.size());
}

TEST_F(HttpTransferTest, FileRangesAndInMemoryPartsAreFramedExactly) {
  const std::string content = test::pseudoRandomBytes(100000);
  const auto path = dir.path() / "video.mp4";
  test::writeBinaryFile(path, content);
  backend.on("POST", "/chunk", Reply::empty(200));

  MultipartBody form;
  // An empty value must still produce a part. The range takes 30000 bytes from offset 40000, that
  // is bytes 40000 to 69999, and the in-memory part holds line breaks and dashes that look like a
  // boundary but must arrive unchanged.
  form.field("empty", "")
      .fileRange("file", path, 40000, 30000, "video.mp4")
      .bytes("thumb", "\r\n--x\r\n", "t.png", "image/png");
  Request request("POST", url("/chunk"));
  request.setMultipart(form);
  test::await(client.send(std::move(request)));

  const auto parts = backend.requests().at(0).parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].body, "");
  EXPECT_TRUE(parts[1].body == content.substr(40000, 30000));
  EXPECT_EQ(parts[2].body, "\r\n--x\r\n");
  EXPECT_EQ(parts[2].contentType, "image/png");

  Request beyond("POST", url("/chunk"));
  // 90000 + 10001 is 100001, one byte past the end of the file. The range has to be refused, not
  // cut down to what is there.
  beyond.setMultipart(MultipartBody().fileRange("file", path, 90000, 10001, "video.mp4"));
  try {
    test::await(client.send(std::move(beyond)));
    ADD_FAILURE() << "a range past the end was sent";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::File);
  }
}

TEST_F(HttpTransferTest, UploadFileThatShrinksWhileSendingIsAFileError) {
  const auto path = dir.path() / "shrinking.bin";
  test::writeBinaryFile(path, test::pseudoRandomBytes(1 << 20));
  backend.on("POST", "/upload", Reply::empty(200));
  Request request("POST", url("/upload"));
  request.setMultipart(MultipartBody().file("file", path, "shrinking.bin"));
  // The request must take its measurements within this call, before the task is awaited: it
  // announces 1 MiB plus framing, and the file then drops to 1000 bytes, so the promised length
  // can no longer be met.
  auto task = client.send(std::move(request));
  // The file is measured when the request starts and read while it is sent.
  std::filesystem::resize_file(path, 1000);
  try {
    test::await(task);
    ADD_FAILURE() << "a shortened file was sent";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::File);
    // The message names the file, so whoever reads it can tell which upload failed.
    EXPECT_NE(std::string(e.what()).find("shrinking.bin"), std::string::npos) << e.what();
  }
}

// libsoup sends a message again when a kept-alive connection closes under it
// (for idempotent methods) and after a 307 or 308 redirect (for safe ones,
// such as PROPFIND, which carries a body); the body must go out whole each
// time. The redirect is the resend a test can cause at will.
TEST_F(HttpTransferTest, BodyIsSentWholeAgainWhenTheRequestIsSentAgain) {
  const std::string content = test::pseudoRandomBytes(300 * 1024 + 7);
  const auto path = dir.path() / "part.bin";
  test::writeBinaryFile(path, content);
  // Pairs a way to set the body with the check for it, so that the three kinds of body go through
  // the same redirect.
  struct Case {
    std::string name;
    std::function<void(Request&)> setBody;
    std::function<void(const test::RecordedRequest&)> check;
  };
  const Case cases[] = {
      {"json",
       [](Request& r) {
         r.setJson({{"zeta", 1}, {"mid", "ação"}});
       },
       [](const test::RecordedRequest& r) { EXPECT_EQ(r.body, R"({"zeta":1,"mid":"ação"})"); }},
      {"file", [&](Request& r) { r.setBodyFromFile(path, "application/octet-stream"); },
       [&](const test::RecordedRequest& r) { EXPECT_TRUE(r.body == content) << r.body.size(); }},
      {"multipart",
       [&](Request& r) {
         MultipartBody form;
         form.field("folder", "videos").file("file", path, "part.bin");
         r.setMultipart(form);
       },
       [&](const test::RecordedRequest& r) {
         ASSERT_EQ(r.parts.size(), 2u);
         EXPECT_EQ(r.parts[0].body, "videos");
         EXPECT_TRUE(r.parts[1].body == content) << r.parts[1].body.size();
       }},
  };
  for (const auto& c : cases) {
    // Both statuses tell the client to repeat the request with the same method and body, unlike
    // the 303 in the next test.
    for (int status : {307, 308}) {
      SCOPED_TRACE(c.name + " after " + std::to_string(status));
      backend.reset();
      backend.on("PROPFIND", "/old", Reply::empty(status).withHeader("Location", "/new"));
      backend.on("PROPFIND", "/new", Reply::json(200, {{"ok", true}}));
      Request request("PROPFIND", url("/old"));
      c.setBody(request);
      std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
      request.onUploadProgress = [&](std::uint64_t sent, std::uint64_t total) { progress.emplace_back(sent, total); };
      EXPECT_EQ(test::await(client.send(std::move(request))).status(), 200);

      const auto recorded = backend.requests();
      // One request for /old and one for /new. Both are checked, so a body already used up by the
      // first send would show as short or empty in the second.
      ASSERT_EQ(recorded.size(), 2u);
      for (const auto& r : recorded) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.method, "PROPFIND");
        EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
        c.check(r);
      }
      ASSERT_FALSE(progress.empty());
      // The body goes out twice, so the reports aren't required to rise throughout; the last one
      // must be complete.
      EXPECT_EQ(progress.back().first, progress.back().second);
    }
  }
}

TEST_F(HttpTransferTest, RedirectThatTurnsTheRequestIntoAGetDropsTheBody) {
  // A 303 asks for the new location to be fetched with GET, so the JSON must go to /form and not
  // follow to /done.
  backend.on("POST", "/form", Reply::empty(303).withHeader("Location", "/done"));
  backend.on("GET", "/done", Reply::json(200, {{"ok", true}}));
  Request request("POST", url("/form"));
  request.setJson({{"name", "Ana"}});
  EXPECT_EQ(test::await(client.send(std::move(request))).status(), 200);
  const auto recorded = backend.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].body, R"({"name":"Ana"})");
  EXPECT_EQ(recorded[1].method, "GET");
  EXPECT_EQ(recorded[1].body, "");
  // The header may be absent or "0"; the length of the dropped body would leave the server waiting
  // for bytes that never come.
  EXPECT_FALSE(recorded[1].header("Content-Length").has_value() && recorded[1].header("Content-Length") != "0");
}

TEST_F(HttpTransferTest, FileBodyIsStreamedAsItIsWithProgress) {
  const std::string content = test::pseudoRandomBytes((2 << 20) + 5);
  const auto path = dir.path() / "clip.mp4";
  test::writeBinaryFile(path, content);
  backend.on("PUT", "/bucket/clip", Reply::empty(200));
  Request request("PUT", url("/bucket/clip?X-Amz-Signature=abc"));
  request.addHeader("Content-Type", "application/octet-stream").addHeader("x-amz-meta-a", "1");
  // The type given with the file replaces the header set just before it, while other headers stay.
  request.setBodyFromFile(path, "video/mp4");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  request.onUploadProgress = [&](std::uint64_t sent, std::uint64_t total) { progress.emplace_back(sent, total); };
  EXPECT_EQ(test::await(client.send(std::move(request))).status(), 200);

  const auto r = backend.requests().at(0);
  EXPECT_TRUE(r.body == content);
  EXPECT_EQ(r.header("Content-Type"), "video/mp4");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(r.header("x-amz-meta-a"), "1");
  // More than one report shows that the file went out in pieces rather than in a single step.
  ASSERT_GT(progress.size(), 1u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back().first, content.size());
  EXPECT_EQ(progress.back().second, content.size());

  // An empty file is a valid body: the request is sent and says Content-Length 0.
  test::writeBinaryFile(path, "");
  Request empty("PUT", url("/bucket/clip"));
  empty.setBodyFromFile(path);
  test::await(client.send(std::move(empty)));
  EXPECT_EQ(backend.requests().at(1).body, "");
  EXPECT_EQ(backend.requests().at(1).header("Content-Length"), "0");

  Request missing("PUT", url("/bucket/clip"));
  missing.setBodyFromFile(dir.path() / "gone.mp4");
  try {
    test::await(client.send(std::move(missing)));
    ADD_FAILURE() << "a missing file was sent";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::File);
  }
  // Still the two earlier uploads: the missing file was noticed before anything was sent.
  EXPECT_EQ(backend.requestCount(), 2u);

  test::writeBinaryFile(path, test::pseudoRandomBytes(1 << 20));
  Request shrinking("PUT", url("/bucket/clip"));
  shrinking.setBodyFromFile(path);
  auto task = client.send(std::move(shrinking));
  std::filesystem::resize_file(path, 1000);
  try {
    test::await(task);
    ADD_FAILURE() << "a shortened file was sent";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::File);
  }
}

// A body read from memory is ready to go again at every turn of the loop:
// sent below drawing's priority, the window still gets its frames during a
// fast upload.
TEST_F(HttpTransferTest, StreamedUploadLetsDrawingRunBetweenItsWrites) {
  const std::string content = test::pseudoRandomBytes(4 << 20);
  const auto path = dir.path() / "clip.mp4";
  test::writeBinaryFile(path, content);
  backend.on("PUT", "/bucket/clip", Reply::empty(200));
  backend.on("POST", "/upload", Reply::empty(200));
  struct Case {
    const char* name;
    std::function<void(Request&)> setBody;
  };
  const Case cases[] = {
      {"file", [&](Request& r) { r.setBodyFromFile(path, "video/mp4"); }},
      {"multipart",
       [&](Request& r) { r.setMultipart(MultipartBody().field("folder", "videos").file("file", path, "clip.mp4")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is a plain C string, so one side is made a std::string; comparing two pointers
    // would compare addresses.
    Request request(c.name == std::string("file") ? "PUT" : "POST",
                    url(c.name == std::string("file") ? "/bucket/clip" : "/upload"));
    c.setBody(request);
    // Shared by the progress callback and the idle callback. sent follows the upload, so copying
    // it into ranAt when the idle callback runs shows how far the upload got in the meantime.
    struct Drawing {
      std::uint64_t sent = 0;
      std::uint64_t askedAt = 0;
      std::uint64_t ranAt = 0;
      bool asked = false;
      bool ran = false;
    } drawing;
    request.onUploadProgress = [&](std::uint64_t sent, std::uint64_t) {
      drawing.sent = sent;
      // Asks once, after the first 1 MiB of about 4, when the upload is well under way and still
      // has plenty to send.
      if (drawing.asked || sent < (1u << 20)) return;
      drawing.asked = true;
      // In GLib a lower number runs first. G_PRIORITY_HIGH_IDLE is 100, so this source runs at
      // 120, ahead of default idle work at 200 but behind ordinary events at 0.
      drawing.askedAt = sent;
      // GTK's redraw priority.
      g_idle_add_full(
          G_PRIORITY_HIGH_IDLE + 20,
          +[](gpointer data) -> gboolean {
            auto* self = static_cast<Drawing*>(data);
            self->ran = true;
            self->ranAt = self->sent;
            return G_SOURCE_REMOVE;
          },
          &drawing, nullptr);
    };
    EXPECT_EQ(test::await(client.send(std::move(request))).status(), 200);
    ASSERT_TRUE(drawing.ran);
    // Fewer than 64 KiB may go out between asking and drawing. An upload that kept the loop to
    // itself would push ranAt about 3 MiB further, to the end of the body.
    EXPECT_LT(drawing.ranAt - drawing.askedAt, 64u * 1024) << "asked at " << drawing.askedAt;
  }
}

TEST_F(HttpTransferTest, DownloadStreamsIntoTheTargetWithProgress) {
  const std::string content = test::pseudoRandomBytes(3 << 20);
  backend.on("GET", "/sized.mp4", Reply::bytes(200, content, "video/mp4"));
  backend.on("GET", "/streamed.mp4", Reply::bytes(200, content, "video/mp4").asChunked());
  struct Case {
    std::string path;
    std::int64_t total;
  };
  // A chunked reply has no length to announce, so its progress reports the total as -1 while the
  // received count still reaches the full size.
  for (const auto& c : {Case{"/sized.mp4", static_cast<std::int64_t>(content.size())}, Case{"/streamed.mp4", -1}}) {
    SCOPED_TRACE(c.path);
    const auto target = dir.path() / "video.mp4";
    // A file already at the target must be replaced whole, with nothing of the old copy left.
    test::writeBinaryFile(target, "older copy");
    std::vector<std::pair<std::uint64_t, std::int64_t>> progress;
    Request request("GET", url(c.path));
    request.onDownloadProgress = [&](std::uint64_t got, std::int64_t total) { progress.emplace_back(got, total); };
    Response reply = test::await(client.download(std::move(request), target));

    EXPECT_EQ(reply.status(), 200);
    // The bytes went to the file, so the reply doesn't hold them a second time in memory.
    EXPECT_TRUE(reply.body().empty());
    EXPECT_TRUE(readFile(target) == content);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"video.mp4"}));
    ASSERT_GT(progress.size(), 1u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), std::make_pair(static_cast<std::uint64_t>(content.size()), c.total));
  }
}

// A transfer has no overall deadline (a large file on a slow line may take
// long) but ends once nothing moved for the stall limit: a download cut off
// mid-body, an upload whose reply never comes.
TEST_F(HttpTransferTest, TransfersEndWhenNoByteMovedForTheStallLimit) {
  async::FakeClock clock;
  Client timed(clock);
  const std::string content = test::pseudoRandomBytes(1 << 20);
  // Sends 204,800 bytes of the 1 MiB and then goes quiet with the connection still open.
  backend.on("GET", "/stalls.mp4", Reply::bytes(200, content, "video/mp4").stallingAfter(200 * 1024));
  backend.on("GET", "/held.mp4", Reply::never());
  backend.on("POST", "/upload", Reply::never());
  const auto target = dir.path() / "video.mp4";

  // Held well past the exchange deadline, then answered: it completes.
  auto held = timed.download(Request("GET", url("/held.mp4")), target);
  ASSERT_TRUE(backend.waitForRequests(1));
  clock.advance(Request::kDefaultStallLimit - 1ms);
  backend.roundTrip();
  EXPECT_FALSE(held.done());
  // The answer comes 1 ms before the limit would have struck, so the download finishes and leaves
  // "done" in the target.
  backend.answerHeld(Reply::bytes(200, "done", "video/mp4"));
  EXPECT_EQ(test::await(held).status(), 200);
  EXPECT_EQ(readFile(target), "done");

  // Cut off mid-body: counted from the last bytes that came in.
  std::uint64_t received = 0;
  Request stalling("GET", url("/stalls.mp4"));
  stalling.onDownloadProgress = [&](std::uint64_t got, std::int64_t) { received = got; };
  auto cut = timed.download(std::move(stalling), target);
  // The clock must not move before the last bytes are in, as each arrival restarts the count. The
  // fake clock stands still meanwhile, so the full limit is left from here on.
  ASSERT_TRUE(test::pumpUntil([&] { return received >= 200 * 1024; }));
  clock.advance(Request::kDefaultStallLimit - 1ms);
  backend.roundTrip();
  EXPECT_FALSE(cut.done());
  clock.advance(1ms);
  try {
    test::await(cut);
    ADD_FAILURE() << "a stalled download finished";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::Timeout);
  }
  // The stalled download had more than 200,000 bytes on disk by then, yet the target keeps the
  // earlier content and the partial file is gone.
  EXPECT_EQ(readFile(target), "done");
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"video.mp4"}));

  // An upload whose reply never comes, and one with a limit of its own.
  for (const auto limit : {Request::kDefaultStallLimit, std::chrono::milliseconds(5000)}) {
    SCOPED_TRACE(limit.count());
    MultipartBody form;
    form.field("api_key", "k").bytes("file", test::pseudoRandomBytes(256 * 1024), "clip.mp4", "video/mp4");
    Request upload("POST", url("/upload"));
    upload.setMultipart(std::move(form));
    // In the default round stallLimit is left untouched, so what gets tested is the built-in value
    // and not an equal one set by hand.
    if (limit != Request::kDefaultStallLimit) upload.stallLimit = limit;
    // Earlier transfers were recorded too, so the wait is for one request more than before.
    const std::size_t before = backend.requestCount();
    auto sending = timed.send(std::move(upload));
    ASSERT_TRUE(backend.waitForRequests(before + 1));
    clock.advance(limit - 1ms);
    backend.roundTrip();
    EXPECT_FALSE(sending.done());
    clock.advance(1ms);
    try {
      test::await(sending);
      ADD_FAILURE() << "a stalled upload finished";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), Error::Kind::Timeout);
    }
  }
  // Finished and timed-out transfers alike must have removed their timers.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(HttpTransferTest, FailedDownloadLeavesTheTargetAlone) {
  const auto target = dir.path() / "video.mp4";
  test::writeBinaryFile(target, "older copy");
  backend.on("GET", "/missing.mp4", Reply::json(404, {{"error", "Not found"}}));
  backend.on("GET", "/big.mp4", Reply::bytes(200, test::pseudoRandomBytes(2 << 20), "video/mp4"));

  // The body of an error reply goes into the Response, where the caller can read it, and not into
  // the target file.
  Response missing = test::await(client.download(Request("GET", url("/missing.mp4")), target));
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(missing.json()["error"], "Not found");

  async::Cancellation cancel;
  Request cancelled("GET", url("/big.mp4"));
  cancelled.cancellation = cancel;
  // Cancels from within the first progress report, when some of the 2 MiB has arrived and a
  // partial file may exist.
  cancelled.onDownloadProgress = [&](std::uint64_t, std::int64_t) { cancel.cancel(); };
  try {
    test::await(client.download(std::move(cancelled), target));
    ADD_FAILURE() << "the cancelled download finished";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::Cancelled);
  }

  try {
    // The missing folder is reported as a File error; the client doesn't create it.
    test::await(client.download(Request("GET", url("/big.mp4")), dir.path() / "no-such-dir" / "video.mp4"));
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::File);
  }

  // Checked once after the three failures, so none of them may have touched the old copy or left a
  // file beside it.
  EXPECT_EQ(readFile(target), "older copy");
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"video.mp4"}));
}

}  // namespace
}  // namespace quorlen::http
