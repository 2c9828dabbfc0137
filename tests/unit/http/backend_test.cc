/*
 * Tests the test backend itself, since other tests lean on how it matches routes, records requests
 * and delays or withholds replies. Most tests send real HTTP requests to a backend inside the
 * process and steer when each reply may leave. The last one starts the standalone program, reads
 * its address from standard output, checks its health route and stops it with a signal.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/http/client.h"
#include "platform/http/error.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;
using http::Client;
using http::Request;
using http::Response;

TEST(TestBackendRoutes, MatchParamsRecordRawQueriesAndFallBackTo404) {
  TestBackend backend;
  Client client;
  backend.on("GET", "/videos/:id", Reply::json(200, {{"route", "first"}}));
  // The same method and pattern as the line before: the later route must win, so "first" never
  // shows up in a reply.
  backend.onHandler("GET", "/videos/:id", [](const RecordedRequest& r) {
    return Reply::json(200, {{"id", r.params.at("id")}, {"q", r.queryValue("q").value_or("")}});
  });
  backend.on("POST", "/videos/:id/like", Reply::empty(201));

  Response reply = test::await(client.send(Request("GET", backend.baseUrl() + "/videos/a%2Fb?q=%C3%A7+x&n=1")));
  // Handlers get decoded values: "%2F" becomes a slash inside one parameter, and "%C3%A7+x"
  // becomes "ç x".
  EXPECT_EQ(reply.json(), nlohmann::json({{"id", "a/b"}, {"q", "ç x"}}));
  EXPECT_EQ(test::await(client.send(Request("POST", backend.baseUrl() + "/videos/7/like"))).status(), 201);
  // One segment too few, one too many, and an empty one, which doesn't count as a value for the
  // parameter.
  for (const std::string miss : {"/videos", "/videos/7/like/x", "/videos/"}) {
    Response r = test::await(client.send(Request("GET", backend.baseUrl() + miss)));
    EXPECT_EQ(r.status(), 404) << miss;
    EXPECT_EQ(r.json(), nlohmann::json({{"error", "Not found"}})) << miss;
  }
  // A known path with an unrouted method is also a 404.
  EXPECT_EQ(test::await(client.send(Request("DELETE", backend.baseUrl() + "/videos/7"))).status(), 404);

  auto recorded = backend.requests();
  // One GET, one POST, three misses and one DELETE: requests that match no route are recorded as
  // well.
  ASSERT_EQ(recorded.size(), 6u);
  // The record keeps path and query as they were sent, still encoded, with the question mark
  // belonging to neither.
  EXPECT_EQ(recorded[0].path, "/videos/a%2Fb");
  EXPECT_EQ(recorded[0].query, "q=%C3%A7+x&n=1");

  backend.reset();
  EXPECT_EQ(backend.requestCount(), 0u);
  // The reset removed the routes too, so a path that was answered before is now unknown.
  EXPECT_EQ(test::await(client.send(Request("GET", backend.baseUrl() + "/videos/1"))).status(), 404);
}

TEST(TestBackendRoutes, HeldAndSlowRepliesDoNotHoldUpOthers) {
  TestBackend backend;
  Client client;
  backend.on("GET", "/held", Reply::never());
  backend.on("GET", "/slow", Reply::json(200, {{"slow", true}}).after(300ms));
  backend.on("GET", "/fast", Reply::json(200, {{"slow", false}}));
  auto held = client.send(Request("GET", backend.baseUrl() + "/held"));
  // Waits until the held request has arrived, so that the fast one really has to get past it.
  ASSERT_TRUE(backend.waitForRequests(1));
  EXPECT_EQ(test::await(client.send(Request("GET", backend.baseUrl() + "/fast"))).json()["slow"], false);
  EXPECT_FALSE(held.done());

  // The delay counts from the request's arrival, so it is never shorter.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(test::await(client.send(Request("GET", backend.baseUrl() + "/slow"))).json()["slow"], true);
  // The clock was started before sending, so the measured time includes the whole delay and can't
  // come out shorter.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(held.done());

  backend.answerHeld(Reply::json(200, {{"held", true}}));
  EXPECT_EQ(test::await(held).json()["held"], true);
}

TEST(TestBackendRoutes, KeptBackRepliesWaitForTheReleaseThenAnswerAsRouted) {
  TestBackend backend;
  Client client;
  backend.on("GET", "/a", Reply::json(200, {{"route", "a"}}));
  backend.on("GET", "/never", Reply::never());
  // Applies to requests that arrive from now on, whatever their route would answer.
  backend.keepRepliesBack();
  auto a = client.send(Request("GET", backend.baseUrl() + "/a"));
  auto never = client.send(Request("GET", backend.baseUrl() + "/never"));
  ASSERT_TRUE(backend.waitForRequests(2));
  backend.roundTrip();
  EXPECT_FALSE(a.done());
  // answerHeld is for never-answering routes, not for replies kept back.
  backend.answerHeld(Reply::json(500, {}));
  // Gives a wrongly sent 500 time to arrive before checking that both requests are still open.
  backend.roundTrip();
  EXPECT_FALSE(a.done());
  EXPECT_FALSE(never.done());

  // New requests are answered again; the one kept back still waits. (The
  // first client already has libsoup's two connections to the host busy.)
  backend.stopKeepingRepliesBack();
  Client another;
  EXPECT_EQ(test::await(another.send(Request("GET", backend.baseUrl() + "/a"))).status(), 200);
  EXPECT_FALSE(a.done());

  // Each kept request now goes on to its own route: the first gets its reply, while the second
  // reaches the never-answering route and is held there. Only from then on does answerHeld apply
  // to it.
  backend.releaseKeptReplies();
  EXPECT_EQ(test::await(a).json(), nlohmann::json({{"route", "a"}}));
  backend.roundTrip();
  EXPECT_FALSE(never.done());
  backend.answerHeld(Reply::json(200, {{"held", true}}));
  EXPECT_EQ(test::await(never).json()["held"], true);
}

TEST(TestBackendRoutes, StoppingWithARequestOnHoldReleasesIt) {
  auto backend = std::make_unique<TestBackend>();
  Client client;
  backend->on("GET", "/never", Reply::never());
  auto task = client.send(Request("GET", backend->baseUrl() + "/never"));
  ASSERT_TRUE(backend->waitForRequests(1));
  // Destroys the backend while the request is open; this must neither hang nor leave the client
  // waiting for ever.
  backend.reset();
  // Either ending is accepted, as it depends on timing whether the 503 gets out before the
  // connection closes. Any other kind of error fails the test.
  try {
    EXPECT_EQ(test::await(task).status(), 503);
  } catch (const http::Error& e) {
    EXPECT_EQ(e.kind(), http::Error::Kind::Network);
  }
}

TEST(TestBackendProgram, ServesSampleDataUntilTerminated) {
  const auto program = buildDir() / "bin" / "quorlen-test-backend";
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  const std::string programPath = program.string();
  char* argv[] = {const_cast<char*>(programPath.c_str()), nullptr};
  GPid pid = 0;
  int out = -1;
  GError* error = nullptr;
  // The flag keeps GLib from reaping the child, so that waitpid below can still fetch its exit
  // status. Only standard output is piped.
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                       nullptr, &out, nullptr, &error))
      << (error ? error->message : "");

  // It encodes its sample clips before it listens: tens of seconds on a busy
  // machine.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out, POLLIN, 0};
    // Waits at most 100 ms at a time, so that the deadline is checked again even if the program
    // prints nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(out, buf, sizeof buf);
    // End of output or a read error: the program won't print its address any more, so there's no
    // use in waiting for the deadline.
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out);
  const std::string prefix = "QUORLEN_BACKEND_URL=http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  // The first line break must be the last character read, so nothing may follow the address.
  ASSERT_EQ(line.find('\n'), line.size() - 1) << "exactly one line: " << line;
  // The name with its equals sign is 20 characters long; taking 21 off the length drops the line
  // break at the end as well.
  const std::string base = line.substr(std::string("QUORLEN_BACKEND_URL=").size(), line.size() - 21);

  {
    Client client;
    Response health = test::await(client.send(Request("GET", base + "/health")));
    EXPECT_EQ(health.status(), 200);
    EXPECT_EQ(health.json(), nlohmann::json({{"status", "ok"}}));
  }

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  g_spawn_close_pid(pid);
  // The program has to handle the signal and exit by itself with status 0. Being killed by the
  // signal would make WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorlen::test
