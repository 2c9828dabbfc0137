#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libsoup/soup.h>

#include "tests/backend/recorded_request.h"
#include "tests/backend/reply.h"

namespace quorlen::test {

// A real HTTP server on 127.0.0.1 for tests and the demo: SoupServer on its
// own thread and GMainContext, so a client on the test's main loop can never
// deadlock with it. Scriptable per test (routes, reply sequences, handlers,
// delays, replies that never come) and it records every request.
//
// Routes: `method` is an HTTP method or "*"; `pattern` is an exact path
// ("/health") or has ":name" segments ("/videos/:id") that match one path
// segment each. The most recently added matching route answers. Anything
// unmatched gets 404 {"error":"Not found"}.
class TestBackend {
 public:
  // Runs on the backend's thread, with the lock released: it may call the
  // backend's own methods, but must not block or touch the test's main loop.
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Port 0 picks a free one. Throws std::runtime_error when it cannot listen.
  explicit TestBackend(std::uint16_t port = 0);
  ~TestBackend();
  TestBackend(const TestBackend&) = delete;
  TestBackend& operator=(const TestBackend&) = delete;

  std::string baseUrl() const;  // "http://127.0.0.1:<port>"
  std::uint16_t port() const { return port_; }

  void on(std::string method, std::string pattern, Reply reply);
  // Each request takes the next reply; the last one repeats.
  void onSequence(std::string method, std::string pattern, std::vector<Reply> replies);
  void onHandler(std::string method, std::string pattern, Handler handler);
  // Forgets every route and every recorded request.
  void reset();

  // State that several sets of routes on this backend share (the demo's
  // accounts, the shop's orders), kept as long as the backend. `share`
  // returns what `key` holds, first keeping what `make` gives when it holds
  // nothing; `replaceShared` sets it; `sharedIfAny` is null when unset.
  std::shared_ptr<void> share(const std::string& key, const std::function<std::shared_ptr<void>()>& make);
  void replaceShared(const std::string& key, std::shared_ptr<void> value);
  std::shared_ptr<void> sharedIfAny(const std::string& key) const;

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  // Makes one request of its own (not recorded, not routed) from the calling
  // thread's default main context and pumps that context until the reply
  // arrives: whatever the loop already had in hand (a cancelled exchange
  // reporting back, a request on its way) has surfaced by then. For
  // asserting that something did not happen.
  void roundTrip(std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
  // Answers, with `reply`, every request held so far by a never-answering
  // reply: the test decides when a slow reply arrives, whatever the load.
  // Takes effect on the backend's thread, shortly after the call.
  void answerHeld(Reply reply);
  // From the call on, each request is routed and recorded as usual, but its
  // reply is kept back until releaseKeptReplies(), which sends each its own
  // (a delayed or never-answering one then behaves as routed) on the
  // backend's thread, shortly after the call. Replies that close the
  // connection are not kept back. After stopKeepingRepliesBack() new
  // requests are answered again while those kept so far still wait.
  void keepRepliesBack();
  void stopKeepingRepliesBack();
  void releaseKeptReplies();
  // Pumps the calling thread's default main context (the client's) until
  // `count` requests have arrived. Returns whether they did. The default is
  // generous (a busy machine), as a passing wait returns at once.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;
  // Requests whose client stopped sending before the whole body arrived (a
  // cancelled upload): what was read of each. They reach no route and are
  // not among requests().
  std::vector<RecordedRequest> cutShortRequests() const;
  // Pumps like waitForRequests until `count` requests were cut short.
  bool waitForCutShort(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;

 private:
  static constexpr char kRoundTripPath[] = "/__test-backend-round-trip";

  struct Route {
    std::string method;
    std::vector<std::string> segments;
    std::vector<Reply> replies;
    std::size_t next = 0;
    Handler handler;
  };
  struct Held {
    TestBackend* backend;
    SoupServerMessage* message;
    Reply reply;
    GSource* timer = nullptr;
    bool keptBack = false;  // a routed reply held by keepRepliesBack()
  };

  void run(std::uint16_t port);
  void addRoute(Route route);
  static gboolean onIncoming(GSocketService* service, GSocketConnection* connection, GObject* source, gpointer data);
  static void onAborted(SoupServer* server, SoupServerMessage* message, gpointer data);
  static void handle(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                     gpointer data);
  void handleOnThread(SoupServerMessage* message);
  RecordedRequest record(SoupServerMessage* message) const;
  bool pick(RecordedRequest& request, Reply& reply, Handler& handler);
  void hold(SoupServerMessage* message, Reply reply);
  static gboolean releaseHeld(gpointer data);
  static void respond(SoupServerMessage* message, const Reply& reply);
  void shutdownOnThread();
  void answerHeldOnThread(const Reply& reply);
  void releaseKeptOnThread();
  void runOnThread(std::function<void()> call);

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  std::string startError_;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<RecordedRequest> cutShort_;
  mutable std::mutex sharedMutex_;
  std::map<std::string, std::shared_ptr<void>> shared_;

  std::uint16_t port_ = 0;
  std::thread thread_;
  // Only touched on the backend's thread once it runs.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GSocketService* service_ = nullptr;
  SoupServer* server_ = nullptr;
  std::list<Held> held_;
  std::vector<SoupServerMessage*> stalled_;
  bool keepingBack_ = false;  // under mutex_
};

}  // namespace quorlen::test
