#include "app/creation/factory_document.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorlen::app {

namespace {

// Room left in the Base64 buffer for the JSON around it.
constexpr std::size_t kFactoryBodySlack = 256;
// Three times 64 KiB: a block and its Base64 stay in the cache together.
constexpr std::size_t kFactoryReadBlock = 3 << 16;

bool factoryEndsWith(const std::string& lowerName, const char* ending) {
  const std::string suffix(ending);
  return lowerName.size() >= suffix.size() &&
         lowerName.compare(lowerName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Moves text[0, size) right by `shift` bytes within its buffer, checking on
// the way that no byte needs escaping in a JSON string (quote, backslash,
// control bytes, and bytes of 0x80 and above, which are never Base64).
// 64 bytes per step from the end, so each block is read before a store can
// reach it. On a byte that needs escaping the text is put back where it
// was and false is returned.
bool factoryShiftIfPlain(char* text, std::size_t size, std::size_t shift) {
  using Bytes = signed char __attribute__((vector_size(16)));
  const auto plain = [](signed char c) { return c >= 0x20 && c != '"' && c != '\\'; };
  std::size_t i = size;
  bool ok = true;
  for (; i >= 64; i -= 64) {
    Bytes v[4];
    std::memcpy(v, text + i - 64, sizeof v);
    Bytes bad = Bytes{} != Bytes{};
    for (const Bytes& b : v) bad |= (b < 0x20) | (b == '"') | (b == '\\');
    std::uint64_t halves[2];
    std::memcpy(halves, &bad, sizeof halves);
    if ((halves[0] | halves[1]) != 0) {
      ok = false;
      break;
    }
    std::memcpy(text + i - 64 + shift, v, sizeof v);
  }
  for (; ok && i > 0; --i) {
    const signed char c = static_cast<signed char>(text[i - 1]);
    if (!plain(c)) {
      ok = false;
      break;
    }
    text[i - 1 + shift] = static_cast<char>(c);
  }
  if (!ok) std::memmove(text + i, text + i + shift, size - i);
  return ok;
}

struct FactoryFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string FactoryDocument::mediaTypeFor(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (factoryEndsWith(name, ".pdf")) return "application/pdf";
  if (factoryEndsWith(name, ".pptx"))
    return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  if (factoryEndsWith(name, ".ppt")) return "application/vnd.ms-powerpoint";
  return "text/plain";
}

FactoryDocument::Encoded FactoryDocument::encode(const std::filesystem::path& path, std::uint64_t maxBytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  if (size > maxBytes) return {.outcome = Outcome::TooLarge};
  std::unique_ptr<std::FILE, FactoryFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {};

  // Reserved once for the whole document and the JSON around it; a document
  // that grows while read is refused before it could overflow. Each block's
  // room is sized just before it is written, while it is in the cache,
  // rather than the whole buffer cleared in a pass of its own.
  const std::size_t room = (std::size_t(size) / 3 + 2) * 4 + kFactoryBodySlack;
  std::string out;
  out.reserve(room);
  std::string block(kFactoryReadBlock, '\0');
  gint state = 0;
  gint save = 0;
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) break;
    total += got;
    if (total > maxBytes || total > size) return {.outcome = Outcome::TooLarge};
    const std::size_t length = out.size();
    out.resize(length + (got / 3 + 2) * 4);
    const std::size_t written = g_base64_encode_step(reinterpret_cast<const guchar*>(block.data()), got, FALSE,
                                                     out.data() + length, &state, &save);
    out.resize(length + written);
  }
  if (std::ferror(file.get())) return {};
  if (total == 0) return {.outcome = Outcome::Empty};
  const std::size_t length = out.size();
  out.resize(length + 4);
  out.resize(length + g_base64_encode_close(FALSE, out.data() + length, &state, &save));
  return {.outcome = Outcome::Encoded, .base64 = std::move(out)};
}

std::string FactoryDocument::scriptRequestBody(std::string base64, const std::string& mimeType) {
  static constexpr std::string_view kHead = "{\"file\":\"";
  const std::string tail = "\",\"mimeType\":" + nlohmann::json(mimeType).dump() + "}";
  const std::size_t size = base64.size();
  // The text moves right within its own buffer (the encoder left room for
  // this), checked in the same pass: the body is one more pass over it.
  base64.resize(size + kHead.size() + tail.size());
  if (!factoryShiftIfPlain(base64.data(), size, kHead.size())) {
    base64.resize(size);
    return "{\"file\":" + nlohmann::json(std::move(base64)).dump() + tail.substr(1);
  }
  std::memcpy(base64.data(), kHead.data(), kHead.size());
  std::memcpy(base64.data() + kHead.size() + size, tail.data(), tail.size());
  return base64;
}

}  // namespace quorlen::app
