#pragma once

#include <string_view>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::http {

// The proxy resolver of the client's session: requests to this machine
// (localhost, 127.0.0.0/8, ::1) go direct, every other request asks the
// system's resolver, so the user's proxy settings still apply. The system's
// resolver (GIO's proxy modules, libproxy, the desktop's settings) is only
// loaded by the first request that leaves the machine.
class LoopbackProxyResolver {
 public:
  // `fallback` answers for every other host; null: the system's default,
  // looked up on first use.
  static glib::ObjectPtr<GProxyResolver> create(GProxyResolver* fallback = nullptr);

  // True when `uri` names a host on this machine.
  static bool isLoopback(std::string_view uri);
};

}  // namespace quorlen::http
