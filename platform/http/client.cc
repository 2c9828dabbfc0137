#include "platform/http/client.h"

#include <algorithm>

#include "platform/http/exchange.h"
#include "platform/http/loopback_proxy_resolver.h"

namespace quorlen::http {

namespace {

SoupSession* newClientSession(unsigned maxConnectionsPerHost) {
  // Requests to this machine skip the system's proxy lookup; others still
  // honour the user's proxy.
  glib::ObjectPtr<GProxyResolver> proxies = LoopbackProxyResolver::create();
  if (maxConnectionsPerHost == 0) return soup_session_new_with_options("proxy-resolver", proxies.get(), nullptr);
  // Both limits are fixed at construction; the total must not cap the host's.
  const unsigned total = std::max(maxConnectionsPerHost, 10u);
  return soup_session_new_with_options("max-conns-per-host", static_cast<int>(maxConnectionsPerHost), "max-conns",
                                       static_cast<int>(total), "proxy-resolver", proxies.get(), nullptr);
}

async::Clock* defaultClockInUse = nullptr;

}  // namespace

async::Clock& Client::defaultClock() { return defaultClockInUse ? *defaultClockInUse : async::Clock::system(); }

void Client::setDefaultClock(async::Clock* clock) { defaultClockInUse = clock; }

Client::Client(async::Clock& clock, unsigned maxConnectionsPerHost)
    : clock_(&clock), session_(glib::ObjectPtr<SoupSession>::adopt(newClientSession(maxConnectionsPerHost))) {
  // No session-wide I/O timeout: each request has its own limits (a
  // deadline, or for a transfer a limit on standing still), and long uploads
  // and downloads must not be cut.
  soup_session_set_timeout(session_.get(), 0);
  soup_session_set_idle_timeout(session_.get(), 60);
}

Client::~Client() { soup_session_abort(session_.get()); }

async::Task<Response> Client::send(Request request) {
  auto exchange = Exchange::start(session_.get(), *clock_, std::move(request), std::nullopt);
  co_return co_await Exchange::Awaiter(std::move(exchange));
}

async::Task<Response> Client::download(Request request, std::filesystem::path target) {
  auto exchange = Exchange::start(session_.get(), *clock_, std::move(request), std::move(target));
  co_return co_await Exchange::Awaiter(std::move(exchange));
}

}  // namespace quorlen::http
