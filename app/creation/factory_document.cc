#include "app/creation/factory_document.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorlen::app {

namespace {

// Room left in the Base64 buffer for the JSON around it.
constexpr std::size_t kFactoryBodySlack = 256;
constexpr std::size_t kFactoryReadBlock = 1 << 20;

bool factoryEndsWith(const std::string& lowerName, const char* ending) {
  const std::string suffix(ending);
  return lowerName.size() >= suffix.size() &&
         lowerName.compare(lowerName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool factoryIsBase64Byte(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10 || c == '+' ||
         c == '/' || c == '=';
}

// Runs over every byte of a large body, sixteen bytes per step (a byte loop
// is several times slower than the Base64 encoding itself).
bool factoryIsBase64(const std::string& text) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Mask = signed char __attribute__((vector_size(16)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  Mask ok = ~Mask{};
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    Bytes c;
    std::memcpy(&c, bytes + i, sizeof c);
    const Bytes letter = (c | 0x20) - 'a';
    const Bytes digit = c - '0';
    ok &= (letter < 26) | (digit < 10) | (c == '+') | (c == '/') | (c == '=');
  }
  for (int k = 0; k < 16; ++k) {
    if (ok[k] == 0) return false;
  }
  for (; i < size; ++i) {
    if (!factoryIsBase64Byte(bytes[i])) return false;
  }
  return true;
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

  // Sized once for the whole document and the JSON around it; a document
  // that grows while read is refused before it could overflow.
  const std::size_t room = (std::size_t(size) / 3 + 2) * 4 + kFactoryBodySlack;
  std::string out(room, '\0');
  std::string block(kFactoryReadBlock, '\0');
  gint state = 0;
  gint save = 0;
  std::uint64_t total = 0;
  std::size_t length = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) break;
    total += got;
    if (total > maxBytes || total > size) return {.outcome = Outcome::TooLarge};
    length += g_base64_encode_step(reinterpret_cast<const guchar*>(block.data()), got, FALSE, out.data() + length,
                                   &state, &save);
  }
  if (std::ferror(file.get())) return {};
  if (total == 0) return {.outcome = Outcome::Empty};
  length += g_base64_encode_close(FALSE, out.data() + length, &state, &save);
  out.resize(length);
  return {.outcome = Outcome::Encoded, .base64 = std::move(out)};
}

std::string FactoryDocument::scriptRequestBody(std::string base64, const std::string& mimeType) {
  const std::string mime = nlohmann::json(mimeType).dump();
  if (!factoryIsBase64(base64)) {
    return "{\"file\":" + nlohmann::json(std::move(base64)).dump() + ",\"mimeType\":" + mime + "}";
  }
  static constexpr char kHead[] = "{\"file\":\"";
  // Inserting at the front moves the text within its buffer when the reserve
  // left room, instead of allocating a second copy.
  base64.reserve(base64.size() + sizeof kHead + mime.size() + 16);
  base64.insert(0, kHead);
  base64 += "\",\"mimeType\":";
  base64 += mime;
  base64 += '}';
  return base64;
}

}  // namespace quorlen::app
