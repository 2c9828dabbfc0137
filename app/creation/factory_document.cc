#include "app/creation/factory_document.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

bool factoryIsBase64(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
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

  std::string out;
  out.reserve((std::size_t(size) + 2) / 3 * 4 + 8 + kFactoryBodySlack);
  std::string block(kFactoryReadBlock, '\0');
  gint state = 0;
  gint save = 0;
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) break;
    total += got;
    if (total > maxBytes) return {.outcome = Outcome::TooLarge};
    // At most (got / 3 + 1) * 4 + 4 bytes come out of one step.
    const std::size_t at = out.size();
    out.resize(at + (got / 3 + 2) * 4);
    const gsize written =
        g_base64_encode_step(reinterpret_cast<const guchar*>(block.data()), got, FALSE, out.data() + at, &state, &save);
    out.resize(at + written);
  }
  if (std::ferror(file.get())) return {};
  if (total == 0) return {.outcome = Outcome::Empty};
  const std::size_t at = out.size();
  out.resize(at + 4);
  out.resize(at + g_base64_encode_close(FALSE, out.data() + at, &state, &save));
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
