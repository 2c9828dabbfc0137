/*
 * Runs the HTTP client against a test backend and checks both ends of an exchange: what the
 * backend recorded and what the caller gets back. The usual path is to register a reply, build a
 * Request, send it, await the task, then look at the Response or at the Error that failureOf
 * catches. Where a test claims that something has not happened, it first calls backend.roundTrip
 * so that a stray event has had its chance to show up. Deadlines are reached by moving a fake
 * clock by hand, apart from one test that waits three real seconds.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "platform/async/fake_clock.h"
#include "platform/http/client.h"
#include "platform/http/decode_error.h"
#include "platform/http/error.h"
#include "platform/http/url.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::http {
namespace {

using namespace std::chrono_literals;
using test::Reply;

// Awaits the task and turns a thrown http Error into a value; nullopt means that a reply came,
// which is dropped. Other exception types pass through and fail the test. Taking the task by
// reference lets a test look at done() first and await the same task later.
std::optional<Error> failureOf(async::Task<Response>& task) {
  try {
    test::await(task);
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}
// Inside this overload the named parameter is an lvalue, so the call goes to the one above and
// does not recurse. The temporary lives until the caller's full expression ends, which covers the
// wait.
std::optional<Error> failureOf(async::Task<Response>&& task) { return failureOf(task); }

class HttpClientTest : public ::testing::Test {
 protected:
  std::string url(const std::string& path) const { return backend.baseUrl() + path; }

  // Declared before the client and so destroyed after it: the client drops its connections while
  // the backend still exists.
  test::TestBackend backend;
  Client client;
};

TEST_F(HttpClientTest, SendsAnyMethodWithHeadersAndJsonMembersInTheGivenOrder) {
  backend.on("*", "/items/:id", Reply::json(200, {{"ok", true}}));
  const Headers given = {{"Content-Type", "application/json; charset=utf-8"},
                         {"Authorization", "Bearer t0k3n"},
                         {"x-zeta", "1"},
                         {"x-api-key", "tenant"},
                         {"X-Alpha", "2"}};
  // ordered_json keeps members in insertion order. Plain json sorts its keys and would put alpha
  // before zeta, breaking the body comparison below.
  nlohmann::ordered_json body;
  body["zeta"] = 1;
  body["alpha"]["y"] = true;
  body["alpha"]["b"] = nullptr;
  body["mid"] = "ação";

  const std::vector<std::string> methods = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS", "PURGE"};
  for (const auto& method : methods) {
    SCOPED_TRACE(method);
    // Drops what the previous method recorded, so that exactly one request is expected below. The
    // route is registered again right after.
    backend.reset();
    backend.on("*", "/items/:id", Reply::json(200, {{"ok", true}}));
    // The slash and the space belong to a single path segment, so they go out as %2F and %20 and
    // the route still sees one id, "a/b c". The query uses form encoding instead: the space
    // becomes + and the & becomes %26.
    Request request(method, Url(url("/items")).segment("a/b c").query("q", "x y&z").str());
    request.headers = given;
    const bool withBody = method != "GET" && method != "HEAD";
    if (withBody) request.setJson(body);

    Response reply = test::await(client.send(std::move(request)));
    EXPECT_EQ(reply.status(), 200);
    // The route answers with JSON for every method, but a reply to HEAD has no body in HTTP. The
    // other methods must see a body that isn't empty.
    EXPECT_EQ(reply.body().empty(), method == "HEAD");

    auto recorded = backend.requests();
    ASSERT_EQ(recorded.size(), 1u);
    const auto& r = recorded[0];
    EXPECT_EQ(r.method, method);
    EXPECT_EQ(r.path, "/items/a%2Fb%20c");
    EXPECT_EQ(r.params.at("id"), "a/b c");
    EXPECT_EQ(r.query, "q=x+y%26z");
    // The transport adds headers of its own, such as Host, so just the names that were given are
    // kept. Comparing the lists then checks order and values, and a header sent twice would make
    // ours longer than given.
    Headers ours;
    for (const auto& h : r.headers) {
      if (findHeader(given, h.first)) ours.push_back(h);
    }
    EXPECT_EQ(ours, given);
    EXPECT_EQ(r.body, withBody ? R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":"ação"})" : "");
  }
}

TEST_F(HttpClientTest, JsonBodyGetsAJsonContentTypeOnlyWhenNoneWasGiven) {
  backend.on("POST", "/json", Reply::empty(204));
  Request plain("POST", url("/json"));
  plain.setJson(nlohmann::ordered_json::array({1, 2}));
  EXPECT_EQ(test::await(client.send(std::move(plain))).status(), 204);
  Request typed("POST", url("/json"));
  // The type is set before setJson and with a lower-case name, so this also checks that setJson
  // finds an existing Content-Type whatever its case.
  typed.addHeader("content-type", "application/vnd.quorlen+json").setJson(nlohmann::ordered_json::object());
  test::await(client.send(std::move(typed)));

  auto recorded = backend.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].header("Content-Type"), "application/json");
  EXPECT_EQ(recorded[0].body, "[1,2]");
  EXPECT_EQ(recorded[1].header("Content-Type"), "application/vnd.quorlen+json");
  // header() gives back one value and would hide a second Content-Type, so the names are counted.
  EXPECT_EQ(std::count_if(recorded[1].headers.begin(), recorded[1].headers.end(),
                          [](const auto& h) { return equalsIgnoreCase(h.first, "Content-Type"); }),
            1);
}

// A status such as 503 or 404 comes back as a Response and throws nothing; Error is for exchanges
// that gave no usable reply.
TEST_F(HttpClientTest, ErrorStatusesAreRepliesAndSequencesAdvance) {
  backend.onSequence(
      "GET", "/discovery",
      {Reply::json(503, {{"error", "busy"}}), Reply::empty(503), Reply::json(200, {{"tenant", "acme"}})});
  std::vector<int> statuses;
  // Four sends against a list of three replies: the last one repeats, so the statuses are 503,
  // 503, 200 and 200 again.
  for (int i = 0; i < 4; ++i) statuses.push_back(test::await(client.send(Request("GET", url("/discovery")))).status());
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200, 200}));

  Response missing = test::await(client.send(Request("GET", url("/nowhere"))));
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(missing.json(), nlohmann::json({{"error", "Not found"}}));
}

TEST_F(HttpClientTest, ReplyTextIsDecodedByTheCharsetOnTheWire) {
  // C3 A7 is "ç" in UTF-8, but text/plain without a charset is read as Latin-1, where the same two
  // bytes are the two characters "Ã§".
  backend.on("GET", "/latin", Reply::bytes(200, "\xC3\xA7", "text/plain"));
  backend.on("GET", "/bare", Reply::bytes(200, "\xE9", std::nullopt));
  // C3 opens a two-byte UTF-8 sequence and 28 cannot continue one, so this body has no valid text
  // in the charset it declares.
  backend.on("GET", "/broken", Reply::bytes(200, "{\"a\":\"\xC3\x28\"}", "application/json; charset=utf-8"));
  backend.on("GET", "/html", Reply::bytes(200, "<html>", "text/html"));

  EXPECT_EQ(test::await(client.send(Request("GET", url("/latin")))).text(), "Ã§");
  Response bare = test::await(client.send(Request("GET", url("/bare"))));
  EXPECT_EQ(bare.mediaType(), "application/octet-stream");
  EXPECT_EQ(bare.text(), "é");
  Response broken = test::await(client.send(Request("GET", url("/broken"))));
  EXPECT_EQ(broken.charset(), "utf-8");
  EXPECT_THROW(broken.json(), DecodeError);
  EXPECT_THROW(test::await(client.send(Request("GET", url("/html")))).json(), DecodeError);
}

TEST_F(HttpClientTest, UnreachableServerIsANetworkError) {
  // A port that was just free: nothing listens on it.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port, which is read back from the bound socket. The socket
  // is bound but never listens, and it is closed before the request goes out.
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  ASSERT_TRUE(g_socket_bind(socket, any, FALSE, nullptr));
  auto* bound = G_INET_SOCKET_ADDRESS(g_socket_get_local_address(socket, nullptr));
  const int port = g_inet_socket_address_get_port(bound);
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);

  auto error = failureOf(client.send(Request("GET", "http://127.0.0.1:" + std::to_string(port) + "/health")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::Network);
  // The message must carry the underlying reason, not just say that the network failed.
  EXPECT_NE(std::string(error->what()).find("refused"), std::string::npos) << error->what();
}

TEST_F(HttpClientTest, CancellationEndsAWaitingRequestOrStopsItBeforeSending) {
  backend.on("GET", "/wait", Reply::never());
  Request waiting("GET", url("/wait"));
  async::Cancellation cancel;
  // The request gets a copy that shares its state with cancel, so cancel.cancel() still reaches it
  // after the request has been moved into send.
  waiting.cancellation = cancel;
  auto task = client.send(std::move(waiting));
  // Waits until the backend has the request, so that the cancellation hits an exchange in flight.
  // The early request below covers the other case, cancelled before it is sent.
  ASSERT_TRUE(backend.waitForRequests(1));
  cancel.cancel();
  auto error = failureOf(task);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::Cancelled);

  Request early("GET", url("/wait"));
  early.cancellation = cancel;  // already cancelled
  error = failureOf(client.send(std::move(early)));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::Cancelled);
  backend.roundTrip();
  // The count is still the first request alone: the second one ended as Cancelled without reaching
  // the backend.
  EXPECT_EQ(backend.requestCount(), 1u);
}

TEST_F(HttpClientTest, TimeLimitCoversTheWholeExchange) {
  async::FakeClock clock;
  Client timed(clock);
  backend.on("GET", "/never", Reply::never());
  backend.on("GET", "/quick", Reply::json(200, {{"ok", true}}));

  Request request("GET", url("/never"));
  request.timeout = 3000ms;
  auto task = timed.send(std::move(request));
  ASSERT_TRUE(backend.waitForRequests(1));
  // At 2999 ms the task must still be waiting; one more millisecond makes 3000 and ends it, so the
  // limit is reached at exactly its value.
  clock.advance(2999ms);
  backend.roundTrip();
  EXPECT_FALSE(task.done());
  clock.advance(1ms);
  auto error = failureOf(task);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::Timeout);
  // This is the text in force when no test has changed it.
  // RequestWithoutItsOwnLimitEndsAtTheDefaultDeadline replaces it for a while and must put it
  // back.
  EXPECT_STREQ(error->what(), "O servidor não respondeu a tempo.");

  // A request that finishes in time leaves no timer behind.
  Request quick("GET", url("/quick"));
  quick.timeout = 3000ms;
  EXPECT_EQ(test::await(timed.send(std::move(quick))).status(), 200);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// An id that came back empty must not turn ".../ugc/<id>/moderate" into
// another endpoint: the request fails as invalid and nothing is sent.
TEST_F(HttpClientTest, AnEmptyIdInThePathSendsNothing) {
  // This is the endpoint the path would hit if the empty segment simply vanished. It answers 200,
  // so a request that slipped through would look like a success and fail the test.
  backend.on("*", "/api/b2b/ugc/moderate", Reply::json(200, {{"ok", true}}));
  // The URL and the request are built before failureOf enters its try block, so an empty segment
  // must not throw here. The failure has to come out of the task.
  auto error = failureOf(client.send(Request("POST", Url(url("/api/b2b/ugc")).segment("").path("/moderate").str())));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::InvalidRequest);
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), 0u);
}

// Whoever built the request, a person is waiting on it: without a limit of
// its own it ends at the default deadline, in the text the program shows.
TEST_F(HttpClientTest, RequestWithoutItsOwnLimitEndsAtTheDefaultDeadline) {
  async::FakeClock clock;
  // The client picks up the default clock while it is constructed and goes on using it. Resetting
  // the default right after keeps a pointer to this local clock from outliving the test.
  Client::setDefaultClock(&clock);
  Client timed;
  Client::setDefaultClock(nullptr);
  backend.on("*", "/never", Reply::never());
  setTimeoutText("The server did not respond in time.");

  std::size_t sent = 0;
  for (const std::string method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    Request request(method, url("/never"));
    // A small JSON body keeps the overall deadline, unlike the uploads in transfer_test.cc, which
    // end by the stall limit.
    if (method == "POST") request.setJson({{"giftId", "g1"}});
    auto task = timed.send(std::move(request));
    // The backend isn't reset between the rounds, so the wait is for a running total: one request
    // for GET, two after POST.
    ASSERT_TRUE(backend.waitForRequests(++sent));
    clock.advance(Request::kDefaultTimeout - 1ms);
    backend.roundTrip();
    EXPECT_FALSE(task.done());
    clock.advance(1ms);
    auto error = failureOf(task);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Error::Kind::Timeout);
    EXPECT_STREQ(error->what(), "The server did not respond in time.");
  }
  // The text is shared beyond this test, and TimeLimitCoversTheWholeExchange compares against this
  // wording.
  setTimeoutText("O servidor não respondeu a tempo.");
}

TEST(HttpTimeoutRealTime, NeverAnsweringRouteTimesOutAfterThreeSecondsWhileTheLoopKeepsRunning) {
  test::TestBackend backend;
  backend.on("GET", "/never", Reply::never());
  Client client;
  int ticks = 0;
  // About 30 ticks fit into three seconds at 100 ms. The check below asks for five, which leaves
  // room for a slow machine and still tells a running loop from a blocked one.
  auto ticker = async::Timer::periodic(async::Clock::system(), 100ms, [&] { ++ticks; });

  Request request("GET", backend.baseUrl() + "/never");
  request.timeout = 3s;
  const auto start = std::chrono::steady_clock::now();
  auto error = failureOf(client.send(std::move(request)));
  const auto elapsed = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::Timeout);
  // Never early; late only by what the machine's load adds, so the upper
  // bound only tells a hang.
  EXPECT_GE(elapsed, 2950ms);
  EXPECT_LT(elapsed, 30s);
  // A loop blocked for the wait would have ticked at most once.
  EXPECT_GE(ticks, 5);
}

// The URL is taken by value because a coroutine outlives the call that starts it, and a reference
// to the caller's temporary would dangle after the first suspension. The two pointers must stay
// valid as long as the task does.
async::Task<void> fetchAndMark(Client* client, std::string url, bool* reached) {
  Response reply = co_await client->send(Request("GET", url));
  *reached = true;
}

TEST_F(HttpClientTest, DestroyingTheAwaitingTaskCancelsTheRequest) {
  backend.on("GET", "/never", Reply::never());
  backend.on("GET", "/ok", Reply::json(200, {{"ok", true}}));
  bool reached = false;
  auto task = fetchAndMark(&client, url("/never"), &reached);
  ASSERT_TRUE(backend.waitForRequests(1));
  // Assigning an empty task destroys the suspended coroutine together with the send it waits on,
  // so the line after co_await never runs.
  task = async::Task<void>();
  backend.roundTrip();
  EXPECT_FALSE(reached);

  // The progress callback of a download dropped mid-way is not called again.
  std::string big(1 << 20, 'x');
  backend.on("GET", "/big", Reply::bytes(200, big, "application/octet-stream"));
  test::TempDir dir;
  int calls = 0;
  // Being optional lets the progress callback destroy the task from within its own call, the
  // hardest moment for the client to lose it.
  std::optional<async::Task<Response>> download;
  Request request("GET", url("/big"));
  request.onDownloadProgress = [&](std::uint64_t, std::int64_t) {
    ++calls;
    download.reset();
  };
  download.emplace(client.download(std::move(request), dir.path() / "big.bin"));
  // The task is gone after the first callback, so there is nothing left to await; the loop is
  // pumped until the effect shows. Removing the partial file may likewise take some more turns.
  ASSERT_TRUE(test::pumpUntil([&] { return calls > 0; }));
  EXPECT_TRUE(test::pumpUntil([&] { return std::filesystem::is_empty(dir.path()); })) << "the partial file stayed";
  backend.roundTrip();
  EXPECT_EQ(calls, 1);

  EXPECT_EQ(test::await(client.send(Request("GET", url("/ok")))).status(), 200);
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsItsRequests) {
  backend.on("GET", "/never", Reply::never());
  auto owned = std::make_unique<Client>();
  auto task = owned->send(Request("GET", url("/never")));
  ASSERT_TRUE(backend.waitForRequests(1));
  // The task outlives its client here. It must end as Cancelled when awaited, and neither hang nor
  // depend on the client object.
  owned.reset();
  auto error = failureOf(task);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Error::Kind::Cancelled);
}

TEST_F(HttpClientTest, RepliesOverTheSizeLimitAreAbortedAsTooLarge) {
  const std::string body(5000, 'a');
  backend.on("GET", "/sized", Reply::bytes(200, body, "text/plain"));
  // A chunked reply announces no length, so the limit can be applied only by counting the bytes as
  // they come in. The sized reply states its 5000 bytes up front.
  backend.on("GET", "/streamed", Reply::bytes(200, body, "text/plain").asChunked());
  for (const std::string path : {"/sized", "/streamed"}) {
    SCOPED_TRACE(path);
    Request over("GET", url(path));
    // One byte less than the body fails, while 5000 for 5000 bytes passes further down: the limit
    // itself is still allowed.
    over.maxReplySize = 4999;
    auto error = failureOf(client.send(std::move(over)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Error::Kind::TooLarge);

    Request exact("GET", url(path));
    exact.maxReplySize = 5000;
    EXPECT_EQ(test::await(client.send(std::move(exact))).body(), body);
  }
}

TEST_F(HttpClientTest, InvalidRequestsFailBeforeAnythingIsSent) {
  struct Case {
    std::string label;
    Request request;
    Error::Kind kind;
  };
  // Starts from a valid GET and lets the caller break one thing, so that each failure has a single
  // cause.
  auto with = [&](std::function<void(Request&)> change) {
    Request r("GET", url("/health"));
    change(r);
    return r;
  };
  nlohmann::ordered_json badText;
  // By default nlohmann throws when it serializes invalid UTF-8. The cases are built outside
  // failureOf, so setJson must not let that escape; it has to surface as InvalidRequest from the
  // task.
  badText["name"] = std::string("\xC3\x28");
  std::vector<Case> cases;
  cases.push_back({"not a URL", Request("GET", "not a url"), Error::Kind::InvalidRequest});
  cases.push_back({"not http", Request("GET", "file:///etc/passwd"), Error::Kind::InvalidRequest});
  cases.push_back({"bad method", Request("GE T", url("/health")), Error::Kind::InvalidRequest});
  // Sent as it is, the line break would end X-Note and start a second header named X-Admin.
  cases.push_back({"header injection", with([](Request& r) { r.addHeader("X-Note", "a\r\nX-Admin: yes"); }),
                   Error::Kind::InvalidRequest});
  cases.push_back(
      {"bad header name", with([](Request& r) { r.addHeader("X Note:", "a"); }), Error::Kind::InvalidRequest});
  cases.push_back(
      {"invalid UTF-8 in JSON", with([&](Request& r) { r.setJson(badText); }), Error::Kind::InvalidRequest});
  cases.push_back({"missing upload file", with([](Request& r) {
                     r.method = "POST";
                     r.setMultipart(MultipartBody().file("file", "/nonexistent/clip.mp4", "clip.mp4"));
                   }),
                   Error::Kind::File});
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto error = failureOf(client.send(std::move(c.request)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), c.kind) << error->what();
  }
  // One check after the loop covers all the cases, since the backend is never reset in between.
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), 0u);
}

}  // namespace
}  // namespace quorlen::http
