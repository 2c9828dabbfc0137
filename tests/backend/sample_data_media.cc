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
constexpr const char* kAudioType = "audio/x-matroska";

// Dubs and audio descriptions: a minute of sound, as long as the longest clip.
ClipEncoder::Options audioTrackOptions() {
  ClipEncoder::Options audio;
  audio.duration = 60000ms;
  audio.video = false;
  return audio;
}

// A short WebVTT file per language, with accents; "sdh" describes sounds.
std::string subtitleFile(const std::string& lang) {
  std::string lines[3] = {"Use sempre o equipamento de proteção.", "Atenção: área de risco à frente!",
                          "Segurança é responsabilidade de todos."};
  if (lang == "en") {
    lines[0] = "Always wear protective equipment — no exceptions.";
    lines[1] = "Caution: hazard area ahead!";
    lines[2] = "Safety is everyone’s job.";
  } else if (lang == "es") {
    lines[0] = "Use siempre el equipo de protección.";
    lines[1] = "¡Atención: zona de riesgo más adelante!";
    lines[2] = "La seguridad es tarea de todos.";
  } else if (lang == "fr") {
    lines[0] = "Portez toujours l’équipement de protection.";
    lines[1] = "Attention : zone à risque devant !";
    lines[2] = "La sécurité, c’est l’affaire de tous.";
  } else if (lang == "sdh") {
    lines[0] = "[máquinas ao fundo] Use sempre o equipamento de proteção.";
    lines[1] = "[alarme soando] Atenção: área de risco à frente!";
    lines[2] = "[música suave] Segurança é responsabilidade de todos.";
  }
  return "WEBVTT\n\n1\n00:00:01.000 --> 00:00:04.000\n" + lines[0] + "\n\n2\n00:00:05.000 --> 00:00:09.000\n" +
         lines[1] + "\n\n3\n00:00:10.000 --> 00:00:14.500\n" + lines[2] + "\n";
}

// "<id>.<lang>.<extension>" → the language; none for other names.
std::optional<std::string> trackLanguage(std::string_view name, std::string_view extension) {
  if (!name.ends_with(extension)) return std::nullopt;
  name.remove_suffix(extension.size());
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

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

// For videos that demand proof of attention: a checkpoint needs 30 s.
ClipEncoder::Options minuteClipOptions() {
  ClipEncoder::Options minute;
  minute.duration = 60000ms;
  return minute;
}

constexpr std::string_view kMinuteClipSuffix = ".60s.mp4";

// Clips of other kinds than the usual ones: without sound (an MP4 indexed
// at its end, as screen recorders write it) and WebM.
constexpr std::string_view kSilentClipSuffix = ".silent.mp4";
constexpr std::string_view kWebmExtension = ".webm";

ClipEncoder::Options silentClipOptions() {
  ClipEncoder::Options silent;
  silent.duration = 10000ms;
  silent.width = 320;
  silent.height = 180;
  silent.audio = false;
  silent.container = ClipEncoder::Container::Mp4;
  return silent;
}

ClipEncoder::Options webmClipOptions() {
  ClipEncoder::Options webm;
  webm.duration = 10000ms;
  webm.width = 320;
  webm.height = 180;
  webm.container = ClipEncoder::Container::WebM;
  return webm;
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

Reply serveClip(const std::string& bytes, const RecordedRequest& request, const char* type = kClipType) {
  const std::uint64_t size = bytes.size();
  std::optional<ByteRange> range;
  if (auto header = request.header("Range")) range = parseRange(*header, size);
  if (!range) return Reply::bytes(200, bytes, type).withHeader("Accept-Ranges", "bytes");
  if (!range->satisfiable()) {
    return Reply::empty(416).withHeader("Content-Range", "bytes */" + std::to_string(size));
  }
  const std::string contentRange =
      "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" + std::to_string(size);
  return Reply::bytes(206, bytes.substr(range->first, range->last - range->first + 1), type)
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
  auto audio = std::make_shared<const std::string>(readWhole(ClipEncoder::cached(clipDirectory, audioTrackOptions())));
  auto minute = std::make_shared<const std::string>(readWhole(ClipEncoder::cached(clipDirectory, minuteClipOptions())));
  auto silent = std::make_shared<const std::string>(readWhole(ClipEncoder::cached(clipDirectory, silentClipOptions())));
  auto webm = std::make_shared<const std::string>(readWhole(ClipEncoder::cached(clipDirectory, webmClipOptions())));

  backend.onHandler("GET", "/media/:file", [clips, audio, minute, silent, webm](const RecordedRequest& request) {
    const std::string& name = request.params.at("file");
    // WebVTT is UTF-8 by definition: no charset parameter.
    if (auto lang = trackLanguage(name, ".vtt")) return Reply::text(200, subtitleFile(*lang), "text/vtt");
    if (trackLanguage(name, ".mp3")) return serveClip(*audio, request, kAudioType);
    if (name.size() > kWebmExtension.size() && name.ends_with(kWebmExtension)) {
      return serveClip(*webm, request, "video/webm");
    }
    if (name.size() > kSilentClipSuffix.size() && name.ends_with(kSilentClipSuffix)) {
      return serveClip(*silent, request, "video/mp4");
    }
    constexpr std::string_view kExtension = ".mp4";
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) {
      return Reply::json(404, nlohmann::ordered_json{{"error", "Not found"}});
    }
    if (name.ends_with(kMinuteClipSuffix)) return serveClip(*minute, request);
    const std::string& clip = (*clips)[clipIndexFor(name, clips->size())];
    Reply reply = serveClip(largeClip(clip, request), request);
    if (request.queryValue("chunked")) reply.asChunked();
    return reply;
  });
}

}  // namespace quorlen::test
