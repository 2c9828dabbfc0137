#include "tests/backend/sample_data_media.h"

#include <glib.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/testing/clip_encoder.h"

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;
using media::ClipEncoder;

constexpr const char* kClipType = "video/x-matroska";

std::vector<ClipEncoder::Options> clipOptions() {
  ClipEncoder::Options small;
  ClipEncoder::Options wide;
  wide.duration = 8000ms;
  wide.width = 320;
  wide.height = 180;
  ClipEncoder::Options longer;
  longer.duration = 20000ms;
  longer.width = 240;
  longer.height = 136;
  return {small, wide, longer};
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read test clip " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// FNV-1a: stable across runs and builds, so a video keeps its clip.
std::size_t clipIndexFor(std::string_view name, std::size_t count) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash % count;
}

std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;
  bool satisfiable() const { return first <= last; }
};

constexpr ByteRange kUnsatisfiable{1, 0};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "first-last", "first-" or "-suffix" against `size` bytes; none when
// malformed.
std::optional<ByteRange> parseOneRange(std::string_view part, std::uint64_t size) {
  const size_t dash = part.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view head = part.substr(0, dash);
  const std::string_view tail = part.substr(dash + 1);
  if (head.empty()) {
    auto suffix = number(tail);
    if (!suffix) return std::nullopt;
    if (*suffix == 0 || size == 0) return kUnsatisfiable;
    return ByteRange{size - std::min(*suffix, size), size - 1};
  }
  auto first = number(head);
  if (!first) return std::nullopt;
  std::optional<std::uint64_t> last = tail.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(tail);
  if (!last || *last < *first) return std::nullopt;
  if (*first >= size) return kUnsatisfiable;
  return ByteRange{*first, std::min(*last, size - 1)};
}

// The "bytes=" ranges of a Range header as one span (several ranges are
// coalesced, which HTTP allows). None when the header is to be ignored
// (malformed, other units): the whole body goes out. Every range is answered
// here, never left to libsoup: it rewrites 200 replies to range requests on
// its own and sends an empty body for an end past the last byte.
std::optional<ByteRange> parseRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  std::string_view rest = header.substr(kUnit.size());
  ByteRange span = kUnsatisfiable;
  while (true) {
    const size_t comma = rest.find(',');
    auto range = parseOneRange(trimmed(rest.substr(0, comma)), size);
    if (!range) return std::nullopt;
    if (range->satisfiable()) {
      span =
          span.satisfiable() ? ByteRange{std::min(span.first, range->first), std::max(span.last, range->last)} : *range;
    }
    if (comma == std::string_view::npos) return span;
    rest.remove_prefix(comma + 1);
  }
}

Reply serveClip(const std::string& bytes, const RecordedRequest& request) {
  const std::uint64_t size = bytes.size();
  std::optional<ByteRange> range;
  if (auto header = request.header("Range")) range = parseRange(*header, size);
  if (!range) return Reply::bytes(200, bytes, kClipType).withHeader("Accept-Ranges", "bytes");
  if (!range->satisfiable()) {
    return Reply::empty(416).withHeader("Content-Range", "bytes */" + std::to_string(size));
  }
  const std::string contentRange =
      "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" + std::to_string(size);
  return Reply::bytes(206, bytes.substr(range->first, range->last - range->first + 1), kClipType)
      .withHeader("Accept-Ranges", "bytes")
      .withHeader("Content-Range", contentRange);
}

// The clip followed by filler up to "?size=" bytes: players stop at the
// clip's end, downloads get the whole size.
std::string largeClip(const std::string& clip, const RecordedRequest& request) {
  std::optional<std::uint64_t> size;
  if (auto text = request.queryValue("size")) size = number(*text);
  if (!size || *size <= clip.size()) return clip;
  std::string bytes = clip;
  bytes.reserve(*size);
  std::uint32_t state = 2463534242u;
  while (bytes.size() < *size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes += static_cast<char>(state & 0xFF);
  }
  return bytes;
}

std::filesystem::path defaultClipDirectory() {
  return std::filesystem::path(g_get_user_cache_dir()) / "quorlen-test-backend" / "clips";
}

}  // namespace

void installMediaSampleData(TestBackend& backend, std::filesystem::path clipDirectory) {
  if (clipDirectory.empty()) clipDirectory = defaultClipDirectory();
  // Encoded here, on the caller's thread: the encoder sets the process
  // locale and must not run on the backend's thread while it serves.
  std::vector<std::string> bytes;
  for (const auto& options : clipOptions()) bytes.push_back(readWhole(ClipEncoder::cached(clipDirectory, options)));
  auto clips = std::make_shared<const std::vector<std::string>>(std::move(bytes));

  backend.onHandler("GET", "/media/:file", [clips](const RecordedRequest& request) {
    const std::string& name = request.params.at("file");
    constexpr std::string_view kExtension = ".mp4";
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) {
      return Reply::json(404, nlohmann::ordered_json{{"error", "Not found"}});
    }
    const std::string& clip = (*clips)[clipIndexFor(name, clips->size())];
    Reply reply = serveClip(largeClip(clip, request), request);
    if (request.queryValue("chunked")) reply.asChunked();
    return reply;
  });
}

}  // namespace quorlen::test
