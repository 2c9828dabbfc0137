/*
 * Copies an HTTP request stream while escaping each "%" of the request path once more, as a
 * GObject type that implements GConverter. The convert function steps through request line,
 * headers and body and then back to the next request line, so several requests on one connection
 * work. Its position lives in State on the object, so input may be cut at any byte between calls.
 * Bodies are copied in blocks, the rest byte by byte.
 */
#include "tests/backend/raw_path_converter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// PassThrough is final: only a reset leads out of it.
enum class Stage { RequestLine, Headers, Body, PassThrough };

struct State {
  Stage stage = Stage::RequestLine;
  int spaces = 0;        // request line: 1 while inside the target
  bool inQuery = false;  // the query is left as it is; SoupServer keeps it raw
  std::string line;
  std::uint64_t contentLength = 0;
  bool chunked = false;
  std::uint64_t bodyLeft = 0;

  // Header names ignore case, so the line is compared in lower case. Other headers change nothing
  // here.
  void headerLine() {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("content-length:", 0) == 0) {
      // 15 is the length of "content-length:". The parse skips leading blanks and stops at the
      // carriage return, so " 42\r" gives 42.
      contentLength = std::strtoull(lower.c_str() + 15, nullptr, 10);
    } else if (lower.rfind("transfer-encoding:", 0) == 0 && lower.find("chunked") != std::string::npos) {
      chunked = true;
    }
  }

  // Chunked wins over a length. The fields are cleared so that the next request on the connection
  // does not inherit this one's length or position.
  void endOfHead() {
    if (chunked) {
      stage = Stage::PassThrough;
    } else if (contentLength > 0) {
      stage = Stage::Body;
      bodyLeft = contentLength;
    } else {
      stage = Stage::RequestLine;
    }
    spaces = 0;
    inQuery = false;
    contentLength = 0;
  }
};

}  // namespace

// The parent must stay the first member, because the casts between GObject and this struct rely on
// a shared address.
struct QuorlenRawPathConverter {
  GObject parent;
  State* state;
};
struct QuorlenRawPathConverterClass {
  GObjectClass parent_class;
};

static void quorlen_raw_path_converter_iface_init(GConverterIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorlenRawPathConverter, quorlen_raw_path_converter, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, quorlen_raw_path_converter_iface_init))

static GConverterResult quorlen_raw_path_converter_convert(GConverter* converter, const void* inbuf, gsize inSize,
                                                           void* outbuf, gsize outSize, GConverterFlags flags,
                                                           gsize* bytesRead, gsize* bytesWritten, GError** error) {
  auto& s = *reinterpret_cast<QuorlenRawPathConverter*>(converter)->state;
  const auto* in = static_cast<const char*>(inbuf);
  auto* out = static_cast<char*>(outbuf);
  gsize read = 0, written = 0;

  while (read < inSize) {
    if (s.stage == Stage::Body || s.stage == Stage::PassThrough) {
      gsize n = std::min(inSize - read, outSize - written);
      // Stops at the end of the body, so a following request in the same buffer is parsed and not
      // copied blindly.
      if (s.stage == Stage::Body) n = std::min<gsize>(n, s.bodyLeft);
      // Input remains and a body stage has bytes left, so zero means the output is full.
      if (n == 0) break;
      std::memcpy(out + written, in + read, n);
      read += n;
      written += n;
      if (s.stage == Stage::Body && (s.bodyLeft -= n) == 0) s.stage = Stage::RequestLine;
      continue;
    }
    const char c = in[read];
    // In "GET /a%2Fb?q=%20 HTTP/1.1" only the first "%" qualifies, giving "/a%252Fb?q=%20".
    const bool escape = s.stage == Stage::RequestLine && s.spaces == 1 && !s.inQuery && c == '%';
    // The three bytes are written together or not at all; a "%" that does not fit stays unread for
    // the next call.
    if (outSize - written < (escape ? 3u : 1u)) break;
    if (escape) {
      std::memcpy(out + written, "%25", 3);
      written += 3;
    } else {
      out[written++] = c;
    }
    ++read;
    if (s.stage == Stage::RequestLine) {
      if (c == ' ') ++s.spaces;
      if (c == '?' && s.spaces == 1) s.inQuery = true;
      if (c == '\n') {
        s.stage = Stage::Headers;
        s.line.clear();
      }
    } else if (c == '\n') {
      // A blank line ends the head, with or without a carriage return.
      if (s.line == "\r" || s.line.empty()) {
        s.endOfHead();
      } else {
        s.headerLine();
      }
      s.line.clear();
    } else {
      s.line.push_back(c);
    }
  }

  *bytesRead = read;
  *bytesWritten = written;
  // Input was there but not even one step fitted. This error tells the caller to retry with a
  // larger output buffer.
  if (read == 0 && inSize > 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "Need more output space");
    return G_CONVERTER_ERROR;
  }
  if (inSize == 0 && !(flags & (G_CONVERTER_INPUT_AT_END | G_CONVERTER_FLUSH))) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "Need more input");
    return G_CONVERTER_ERROR;
  }
  // Finishing or flushing may be reported only once all input is consumed; otherwise the caller
  // gets a plain "converted" and calls again with the rest.
  if ((flags & G_CONVERTER_INPUT_AT_END) && read == inSize) return G_CONVERTER_FINISHED;
  if ((flags & G_CONVERTER_FLUSH) && read == inSize) return G_CONVERTER_FLUSHED;
  return G_CONVERTER_CONVERTED;
}

static void quorlen_raw_path_converter_reset(GConverter* converter) {
  auto* self = reinterpret_cast<QuorlenRawPathConverter*>(converter);
  *self->state = State();
}

static void quorlen_raw_path_converter_iface_init(GConverterIface* iface) {
  iface->convert = quorlen_raw_path_converter_convert;
  iface->reset = quorlen_raw_path_converter_reset;
}

// The State is a plain C++ object that GObject does not know, so it is deleted here before the
// parent class finalizes.
static void quorlen_raw_path_converter_finalize(GObject* object) {
  delete reinterpret_cast<QuorlenRawPathConverter*>(object)->state;
  G_OBJECT_CLASS(quorlen_raw_path_converter_parent_class)->finalize(object);
}

static void quorlen_raw_path_converter_class_init(QuorlenRawPathConverterClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorlen_raw_path_converter_finalize;
}

static void quorlen_raw_path_converter_init(QuorlenRawPathConverter* self) { self->state = new State(); }

namespace quorlen::test {

// The caller owns the returned reference. Each connection needs its own converter, since the
// parsing position is kept per object.
GConverter* RawPathConverter::create() {
  return G_CONVERTER(g_object_new(quorlen_raw_path_converter_get_type(), nullptr));
}

}  // namespace quorlen::test
