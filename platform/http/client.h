#pragma once

#include <filesystem>

#include <libsoup/soup.h>

#include "platform/async/clock.h"
#include "platform/async/glib_ptr.h"
#include "platform/async/task.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::http {

// An HTTP client over one SoupSession. Everything runs on the main loop of
// the calling thread and results resume there. Any status is a Response;
// a request that gets no reply throws http::Error (Network, Timeout,
// Cancelled, TooLarge, File, InvalidRequest).
//
// Destroying the task that awaits a request cancels the request; the code
// after its co_await never runs. Destroying the Client cancels the requests
// it still has in flight (they fail with Cancelled). The clock must outlive
// the requests.
class Client {
 public:
  // `clock` runs the per-request time limits. `maxConnectionsPerHost` above
  // zero raises libsoup's limit of two parallel connections to one host.
  explicit Client(async::Clock& clock = defaultClock(), unsigned maxConnectionsPerHost = 0);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  async::Task<Response> send(Request request);

  // Streams a 2xx reply body into `target`: written to a temporary file in the
  // same folder and renamed over the target at the end, so the target is
  // never half-written. The Response then has an empty body. A reply of any
  // other status leaves the target alone and keeps its body in memory.
  async::Task<Response> download(Request request, std::filesystem::path target);

  SoupSession* session() const { return session_.get(); }

  // The clock of clients built without one: the system clock unless a test
  // put its fake in place (nullptr restores the system clock).
  static async::Clock& defaultClock();
  static void setDefaultClock(async::Clock* clock);

 private:
  async::Clock* clock_;
  glib::ObjectPtr<SoupSession> session_;
};

}  // namespace quorlen::http
