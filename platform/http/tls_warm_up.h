#pragma once

#include <functional>
#include <string_view>

namespace quorlen::http {

// The first connection to a backend reached over https:// loads GIO's TLS
// backend and the system's trusted certificates, tens of milliseconds of
// parsing on the main thread between the request and its reply. Started when
// the base URL is known, they are loaded on one of GLib's worker threads
// instead; a connection made meanwhile waits for them under GIO's own lock.
// Over http:// nothing is loaded: the TLS libraries would cost their pages
// for nothing.
class TlsWarmUp {
 public:
  // True when a warm-up was started; `done`, if given, then runs afterwards
  // on the calling thread's main context.
  static bool start(std::string_view baseUrl, std::function<void()> done = {});

  // True when requests to `baseUrl` are made over TLS.
  static bool needed(std::string_view baseUrl);
};

}  // namespace quorlen::http
