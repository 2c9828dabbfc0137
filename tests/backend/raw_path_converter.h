#pragma once

#include <gio/gio.h>

namespace quorlen::test {

// SoupServer percent-decodes the request path before anything can see it, so
// "/videos/a%2Fb" and "/videos/a/b" would look the same to the backend. This
// converter sits on each accepted connection and escapes every "%" in the
// request path once more ("%2F" → "%252F"); after SoupServer's decoding the
// backend sees the path exactly as it was sent. It follows the HTTP/1.1
// framing (request line, headers, Content-Length body) so bodies pass through
// untouched; a chunked request body switches it to plain pass-through.
class RawPathConverter {
 public:
  static GConverter* create();
};

}  // namespace quorlen::test
