/*
 * Uploads files and byte buffers to media storage and gives back the address of the stored copy.
 * Signed uploads first fetch parameters from the backend, and their "provider" value picks the
 * route: "s3" means one PUT to a presigned address, anything else a signed multipart POST, in
 * chunks when the source is a file. The two image uploads skip the backend and rely on the
 * configured unsigned preset. Signed uploads throw on failure, while the image uploads log it and
 * return none. A cancel token is wired to a transfer only once the parameters have arrived, so its
 * flag is read at that point too.
 */
#include "app/core/services/storage_service.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "platform/async/cancellation.h"
#include "platform/async/glib_ptr.h"
#include "platform/http/decode_error.h"
#include "platform/http/error.h"
#include "platform/http/multipart_body.h"
#include "platform/http/text_decoder.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

using Json = nlohmann::json;

// Thrown when a cancel is noticed before a request goes out; a cancel that lands in mid-transfer
// acts through the request's cancellation instead.
constexpr const char* kCancelledText = "Upload cancelado pelo usuário";
constexpr const char* kIncompleteText = "Cloudinary upload incomplete: No URL returned";
constexpr const char* kBrokenPipeText =
    "Erro de conexão persistente (Broken pipe). Tentando usar upload segmentado, mas a conexão ainda falhou. "
    "Verifique sua rede.";
// Applies to each chunk's request by itself, so a long video may take more than five minutes in
// total.
constexpr std::chrono::milliseconds kChunkTimeout = std::chrono::seconds(300);
// Upload replies are a few hundred bytes of JSON; anything far larger is not
// one of them.
constexpr std::size_t kMaxReplySize = 1u << 20;
// Both spellings are listed because the replacement compares plain text and does not resolve
// names. The port is part of the match, so localhost:8080 is left alone.
constexpr std::string_view kEmulatorLocalhost = "localhost:4566";
constexpr std::string_view kEmulatorLoopback = "127.0.0.1:4566";

std::string decimal(std::uint64_t value) { return std::to_string(value); }

std::int64_t millisecondsSinceEpoch(const async::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

// Reply text for an error message: malformed UTF-8 must not hide the status.
std::string lossyText(const http::Response& reply) {
  const std::string& body = reply.body();
  // Valid text is returned unchanged; otherwise the bad bytes become U+FFFD and the rest stays
  // readable.
  if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) return body;
  auto valid = glib::CharsPtr::adopt(g_utf8_make_valid(body.data(), static_cast<gssize>(body.size())));
  return valid.get();
}

// A successful reply is read strictly: a malformed one is an error, not a
// guess.
Json objectFromUtf8(const http::Response& reply, const std::string& what) {
  std::string text;
  try {
    text = http::TextDecoder::decodeUtf8(reply.body());
  } catch (const http::DecodeError&) {
    throw std::runtime_error(what + ": the reply is not valid UTF-8 text");
  }
  // With exceptions switched off, bad JSON yields a discarded value, which is not an object. The
  // next check therefore covers both malformed text and JSON of another type, such as an array.
  Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) throw std::runtime_error(what + ": the reply is not a JSON object");
  return json;
}

// A member that must be text when present; none when missing or null.
std::optional<std::string> textMember(const Json& object, const char* key, const std::string& what) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(what + ": \"" + key + "\" is not a text");
  return it->get<std::string>();
}

std::string requiredText(const Json& object, const char* key, const std::string& what) {
  // A null is reported as missing too, because textMember gives none for both; a number or other
  // type has already thrown there.
  auto value = textMember(object, key, what);
  if (!value) throw std::runtime_error(what + ": \"" + key + "\" is missing");
  return *value;
}

// The signature's timestamp goes out as the text the backend sent or, for
// any other JSON value, as that value written out.
std::string timestampText(const Json& params) {
  // The text "1700000000" and the number 1700000000 both go out as 1700000000; calling dump() on
  // the text would have added quotes. A missing member and a JSON null both give the word null.
  auto it = params.find("timestamp");
  if (it == params.end()) return "null";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Continues the search behind the inserted text, so the loop ends even when the replacement
// contains the search text, as when localhost:4566 is replaced by itself. The search text must not
// be empty: it would match at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Host of an absolute URL as it goes back into an address (IPv6 in brackets);
// empty when the text is not one.
std::string hostOf(const std::string& url) {
  auto uri = glib::UriPtr::adopt(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return {};
  // A URI can parse and still have no host, as a mailto one does. The null is turned into an empty
  // text, since a std::string must not be built from null.
  std::string host = g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host;
}

// The object-store emulator runs beside the backend, on its port 4566, even
// when the backend is a remote server: presigned addresses made for the
// emulator's own name are moved there, port kept.
std::string rewriteEmulatorAddress(std::string url) {
  auto apiBase = app::DotEnv::instance().get("API_BASE_URL");
  if (!apiBase) return url;
  // Only the host is taken from API_BASE_URL; its scheme, port and path play no part. With a
  // backend on devbox:3000, localhost:4566/bucket/key becomes devbox:4566/bucket/key. Without the
  // setting, or without a host in it, the address stays as it came.
  const std::string host = hostOf(*apiBase);
  if (host.empty()) return url;
  const std::string target = host + ":4566";
  replaceAll(url, kEmulatorLocalhost, target);
  replaceAll(url, kEmulatorLoopback, target);
  return url;
}

// What a presigned address or a signature must not leave behind in an error
// text: the query and each of its values, as sent and decoded (servers echo
// the signature and credential they were given).
std::vector<std::string> secretsOfAddress(const std::string& url) {
  std::vector<std::string> secrets;
  const size_t question = url.find('?');
  if (question == std::string::npos) return secrets;
  std::string query = url.substr(question + 1);
  if (size_t hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  // The whole query goes in first so that scrub can remove it in one piece; once a single value
  // had been replaced, the full query would no longer match.
  secrets.push_back(query);
  size_t from = 0;
  // For the query a=x%2Fy&b=2 the list ends up as the query itself, x%2Fy, x/y, 2 and 2. At the
  // last member "to" equals the query's size, so "from" becomes size + 1 and the loop stops. An
  // empty member has no "=" and adds nothing.
  while (from <= query.size()) {
    size_t to = std::min(query.find('&', from), query.size());
    std::string member = query.substr(from, to - from);
    if (size_t eq = member.find('='); eq != std::string::npos) {
      std::string value = member.substr(eq + 1);
      secrets.push_back(value);
      // The result is null for a malformed escape; then only the value as sent is kept.
      if (auto decoded = glib::CharsPtr::adopt(g_uri_unescape_string(value.c_str(), nullptr))) {
        secrets.emplace_back(decoded.get());
      }
    }
    from = to + 1;
  }
  return secrets;
}

std::string scrub(std::string text, const std::vector<std::string>& secrets) {
  // Replaces in list order, so longer texts that contain others belong first. The length test
  // below also keeps empty values, as in a=&b=2, away from replaceAll.
  for (const auto& secret : secrets) {
    // Short values (an expiry, a region) are not secret and would blank
    // ordinary words.
    if (secret.size() >= 8) replaceAll(text, secret, log::kRedacted);
  }
  return text;
}

// A peer that closed the connection while a chunk was being written. The
// message is the system's own text, translated when the locale is, so the
// translated form counts as well.
bool isBrokenPipe(const http::Error& error) {
  // Other kinds of error keep their own text, even if it happens to contain these words.
  if (error.kind() != http::Error::Kind::Network) return false;
  const std::string_view message = error.what();
  return message.find("Broken pipe") != std::string_view::npos ||
         message.find(g_strerror(EPIPE)) != std::string_view::npos;
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string lastSegment(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The length is compared first because the subtraction is unsigned: for a text shorter than the
// ending it would wrap around and substr would throw.
bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Hands the upload's onCancel a way to close the transfer's client: every
// request of the transfer carries this cancellation, so a cancel aborts the
// one in flight and refuses any later one.
std::function<void()> closer(async::Cancellation closed) {
  // The cancellation is captured by value because the token can keep this callback after the
  // upload's frame is gone; a reference would dangle by then.
  return [closed]() mutable { closed.cancel(); };
}

// Both signed routes answer with these two keys, so a caller need not know which service stored
// the file.
StorageService::UploadResult resultOf(std::string url, std::string publicId) {
  StorageService::UploadResult result;
  result["url"] = std::move(url);
  result["public_id"] = std::move(publicId);
  return result;
}

}  // namespace

// AuthService cannot be copied and the clock is kept by pointer, so both must outlive this
// service. The upload settings are read once, here.
StorageService::StorageService(AuthService& auth, ApiService& api, async::Clock& clock)
    : auth_(auth),
      api_(api),
      clock_(&clock),
      mediaUploadBaseUrl_(app::AppSettings::current().mediaUploadBaseUrl),
      cloudName_(app::AppSettings::current().mediaCloudName),
      uploadPreset_(app::AppSettings::current().mediaUnsignedUploadPreset),
      mediaClient_(clock) {}

// For the cloud name demo and the type video, the address is the configured base followed by
// /demo/video/upload.
std::string StorageService::mediaUploadUrl(const std::string& cloudName, const std::string& resourceType) const {
  return http::Url(mediaUploadBaseUrl_).segment(cloudName).segment(resourceType).path("/upload").str();
}

// Asks the backend for upload parameters with the token and tenant key current at that moment. An
// argument that is none is left out of the query. Only status 200 with a JSON object is accepted;
// the members are checked by the callers, since the two routes need different ones.
async::Task<Json> StorageService::getSignature(std::optional<std::string> contentType,
                                               std::optional<std::string> folder,
                                               std::optional<std::string> resourceType) {
  http::Url url(api_.cloudinarySignatureUrl());
  if (folder) url.query("folder", *folder);
  if (resourceType) url.query("resourceType", *resourceType);
  if (contentType) url.query("contentType", *contentType);
  http::Request request("GET", url.str());
  request.headers = api_.getHeaders(auth_.getToken(), auth_.currentApiKey());
  request.maxReplySize = kMaxReplySize;

  http::Client client(*clock_);
  auto sending = client.send(std::move(request));
  http::Response reply = co_await sending;
  if (reply.status() != 200) throw std::runtime_error("Failed to get cloudinary signature");
  Json params;
  try {
    params = reply.json();
  } catch (const std::exception&) {
    throw std::runtime_error("Failed to get cloudinary signature: the reply is not JSON");
  }
  if (!params.is_object())
    throw std::runtime_error("Failed to get cloudinary signature: the reply is not a JSON object");
  co_return params;
}

async::Task<StorageService::UploadResult> StorageService::uploadWithProgress(
    std::filesystem::path path, Progress onProgress, std::shared_ptr<CancellationToken> cancelToken) {
  // The size is taken before any request, so an unreadable file fails without network traffic. It
  // then serves as the fixed total for progress and Content-Range, so the file must not change
  // during the upload. The error_code form lets the message name the file without its full path.
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("Cannot read " + lastSegment(path.string()) + ": " + ec.message());

  std::optional<std::string> none;
  auto signing = getSignature(none, none, none);
  Json params = co_await signing;

  // The Json default lets "provider" have any type: a number or a null just compares unequal to
  // "s3", where a text default would make value() throw. Anything but "s3", a missing member
  // included, takes the chunked route.
  if (params.value("provider", Json()) == "s3") {
    auto uploading = uploadFileToObjectStore(std::move(path), size, std::move(params), std::move(onProgress),
                                             std::move(cancelToken));
    co_return co_await uploading;
  }
  auto uploading =
      uploadFileInChunks(std::move(path), size, std::move(params), std::move(onProgress), std::move(cancelToken));
  co_return co_await uploading;
}

// Sends the whole file in one PUT to the presigned address. The address handed back is publicUrl
// from the parameters; the reply's body is used only for an error text. All three parameters are
// checked before anything is sent.
async::Task<StorageService::UploadResult> StorageService::uploadFileToObjectStore(
    std::filesystem::path path, std::uint64_t size, Json params, Progress onProgress,
    std::shared_ptr<CancellationToken> cancelToken) {
  const std::string what = "Invalid upload parameters";
  const std::string uploadUrl = rewriteEmulatorAddress(requiredText(params, "uploadUrl", what));
  const std::string publicUrl = requiredText(params, "publicUrl", what);
  const std::string publicId = requiredText(params, "public_id", what);

  http::Client client(*clock_);
  async::Cancellation closed;
  // A token cancelled before this point ran its onCancel already (a cancel
  // during the signature request): nothing may be sent then.
  if (cancelToken) {
    cancelToken->onCancel = closer(closed);
    if (cancelToken->isCancelled()) throw std::runtime_error(kCancelledText);
  }

  const std::string pathText = path.string();
  // The field-tip recorder writes WebM; other videos go as MP4.
  const std::string contentType = endsWith(pathText, ".jpg") || endsWith(pathText, ".jpeg") ? "image/jpeg"
                                  : endsWith(pathText, ".webm")                             ? "video/webm"
                                                                                            : "video/mp4";
  http::Request request("PUT", uploadUrl);
  request.setBodyFromFile(std::move(path), contentType);
  request.cancellation = closed;
  request.maxReplySize = kMaxReplySize;
  // An empty file reports no progress, which also avoids a division by zero. The fraction uses the
  // size measured at the start and ignores the transfer's own total: 5 of 20 bytes sent gives
  // 0.25.
  if (onProgress && size > 0) {
    request.onUploadProgress = [onProgress, size](std::uint64_t sent, std::uint64_t) {
      onProgress(static_cast<double>(sent) / static_cast<double>(size));
    };
  }

  auto sending = client.send(std::move(request));
  http::Response reply = co_await sending;
  if (reply.status() != 200 && reply.status() != 201) {
    throw std::runtime_error("S3 upload failed (" + std::to_string(reply.status()) +
                             "): " + scrub(lossyText(reply), secretsOfAddress(uploadUrl)));
  }
  co_return resultOf(publicUrl, publicId);
}

async::Task<StorageService::UploadResult> StorageService::uploadFileInChunks(
    std::filesystem::path path, std::uint64_t size, Json params, Progress onProgress,
    std::shared_ptr<CancellationToken> cancelToken) {
  const std::string what = "Invalid upload parameters";
  const std::string url = mediaUploadUrl(requiredText(params, "cloudName", what), "video");
  const std::string apiKey = requiredText(params, "apiKey", what);
  const std::string signature = requiredText(params, "signature", what);
  const std::string timestamp = timestampText(params);
  const std::vector<std::string> secrets = {signature};
  const std::string fileName = lastSegment(path.string());
  // One id for every chunk: the media service joins the chunks by it.
  const std::string uploadId = "upload_" + std::to_string(millisecondsSinceEpoch(*clock_)) + "_" +
                               std::to_string(std::hash<std::string>{}(path.string()));

  http::Client client(*clock_);
  async::Cancellation closed;
  Json lastReply;
  try {
    for (std::uint64_t start = 0; start < size;) {
      // Read before each chunk, so a cancel during the signature request or between chunks stops
      // the upload before more is sent. No await lies between this check and the onCancel set
      // below, so on the UI loop no cancel can fall between them.
      if (cancelToken && cancelToken->isCancelled()) throw std::runtime_error(kCancelledText);
      const std::uint64_t end = std::min(start + kChunkSize, size);

      http::MultipartBody form;
      form.field("api_key", apiKey).field("timestamp", timestamp).field("signature", signature);
      form.field("folder", "videos").field("type", "private");
      form.fileRange("file", path, start, end - start, fileName, "application/octet-stream");
      http::Request request("POST", url);
      // "end" is exclusive, while Content-Range names the last byte itself, hence end - 1.
      request.addHeader("Content-Range", "bytes " + decimal(start) + "-" + decimal(end - 1) + "/" + decimal(size));
      request.addHeader("X-Unique-Upload-Id", uploadId);
      request.setMultipart(std::move(form));
      request.timeout = kChunkTimeout;
      request.cancellation = closed;
      request.maxReplySize = kMaxReplySize;
      if (cancelToken) cancelToken->onCancel = closer(closed);

      auto sending = client.send(std::move(request));
      http::Response reply = co_await sending;
      if (reply.status() != 200) {
        throw std::runtime_error("Cloudinary chunked upload failed (" + std::to_string(reply.status()) +
                                 "): " + scrub(lossyText(reply), secrets));
      }
      // Each reply must be a JSON object, but only the last one survives the loop and is read for
      // the address.
      lastReply = objectFromUtf8(reply, "Cloudinary chunked upload failed");
      // Moves on only after an accepted reply. Nothing is retried: a chunk that fails ends the
      // whole upload.
      start = end;
      if (onProgress) onProgress(static_cast<double>(end) / static_cast<double>(size));
    }
  } catch (const http::Error& error) {
    // Only a broken pipe gets the fixed text; other transfer errors go on unchanged, and the
    // runtime errors thrown in the loop do not pass through this handler.
    if (isBrokenPipe(error)) throw std::runtime_error(kBrokenPipeText);
    throw;
  }

  const std::string replyWhat = "Cloudinary upload incomplete";
  auto secureUrl = lastReply.is_object() ? textMember(lastReply, "secure_url", replyWhat) : std::nullopt;
  if (!secureUrl) throw std::runtime_error(kIncompleteText);
  // The address is required, but a missing public_id becomes an empty text here, whereas the
  // object-store route insists on it.
  co_return resultOf(*secureUrl, textMember(lastReply, "public_id", replyWhat).value_or(""));
}

// The in-memory counterpart of uploadWithProgress: it picks the route by the same "provider" test,
// but sends the bytes in one request on either route, without chunks.
async::Task<StorageService::UploadResult> StorageService::uploadBytesWithProgress(
    std::string bytes, std::string fileName, std::string contentType, std::string folder, Progress onProgress,
    std::string resourceType, std::shared_ptr<CancellationToken> cancelToken) {
  // These are copies because the originals are needed again after the signature has arrived, for
  // the body's type, the form's folder and the upload address.
  std::optional<std::string> signedType = contentType;
  std::optional<std::string> signedFolder = folder;
  std::optional<std::string> signedResource = resourceType;
  auto signing = getSignature(std::move(signedType), std::move(signedFolder), std::move(signedResource));
  Json params = co_await signing;
  const std::string what = "Invalid upload parameters";

  http::Client client(*clock_);
  async::Cancellation closed;
  http::Request request;
  std::vector<std::string> secrets;
  const bool objectStore = params.value("provider", Json()) == "s3";
  std::string publicUrl;
  std::string publicId;
  if (objectStore) {
    request.method = "PUT";
    request.url = rewriteEmulatorAddress(requiredText(params, "uploadUrl", what));
    publicUrl = requiredText(params, "publicUrl", what);
    publicId = requiredText(params, "public_id", what);
    request.setBody(std::move(bytes), contentType);
    request.transfer = true;
    // Collected now, because the request and its address are moved into the client before an error
    // text can be needed.
    secrets = secretsOfAddress(request.url);
  } else {
    request.method = "POST";
    request.url = mediaUploadUrl(requiredText(params, "cloudName", what), resourceType);
    const std::string signature = requiredText(params, "signature", what);
    http::MultipartBody form;
    form.field("api_key", requiredText(params, "apiKey", what)).field("timestamp", timestampText(params));
    form.field("signature", signature).field("folder", folder).field("type", "private");
    // On this route contentType only takes part in the signature request; the file part itself
    // goes out with the generic type.
    form.bytes("file", std::move(bytes), fileName, "application/octet-stream");
    request.setMultipart(std::move(form));
    secrets.push_back(signature);
  }
  request.cancellation = closed;
  request.maxReplySize = kMaxReplySize;
  if (cancelToken) {
    cancelToken->onCancel = closer(closed);
    // A cancel during the signature request had no transfer of this upload to close, so the flag
    // is the only trace of it.
    if (cancelToken->isCancelled()) throw std::runtime_error(kCancelledText);
  }

  auto sending = client.send(std::move(request));
  http::Response reply = co_await sending;
  if (objectStore) {
    if (reply.status() != 200 && reply.status() != 201) {
      throw std::runtime_error("S3 upload failed (" + std::to_string(reply.status()) +
                               "): " + scrub(lossyText(reply), secrets));
    }
    // Progress is reported once, after success; a failed or cancelled upload reports none.
    if (onProgress) onProgress(1.0);
    co_return resultOf(publicUrl, publicId);
  }
  if (reply.status() != 200) {
    throw std::runtime_error("Cloudinary upload falhou (" + std::to_string(reply.status()) +
                             "): " + scrub(lossyText(reply), secrets));
  }
  const std::string replyWhat = "Cloudinary upload incomplete";
  Json uploaded = objectFromUtf8(reply, replyWhat);
  auto secureUrl = textMember(uploaded, "secure_url", replyWhat);
  if (!secureUrl) throw std::runtime_error(kIncompleteText);
  if (onProgress) onProgress(1.0);
  co_return resultOf(*secureUrl, textMember(uploaded, "public_id", replyWhat).value_or(""));
}

// Shares its work with uploadProfilePicture; the two differ only in the name prefix, the folder
// and the prefix of the log line.
async::Task<std::optional<std::string>> StorageService::uploadProductImage(std::filesystem::path image) {
  auto uploading = uploadUnsignedImage(std::move(image), "prod_", "products", "Cloudinary product upload error: ");
  co_return co_await uploading;
}

async::Task<std::optional<std::string>> StorageService::uploadProfilePicture(std::filesystem::path image) {
  auto uploading = uploadUnsignedImage(std::move(image), "avatar_", "avatars", "Cloudinary upload error: ");
  co_return co_await uploading;
}

// The preset takes the place of a signature, so no backend call comes first and no token is sent.
// Any standard exception, from building the form to reading the reply, ends as a log line and an
// empty result, so callers cannot tell the causes apart.
async::Task<std::optional<std::string>> StorageService::uploadUnsignedImage(std::filesystem::path image,
                                                                            std::string namePrefix, std::string folder,
                                                                            std::string logPrefix) {
  std::string failure;
  try {
    // Holiday.png uploaded as a product becomes prod_holiday_1700000000000 when the clock shows
    // that many milliseconds. The time keeps later uploads of the same file apart, and a name that
    // sanitizes to nothing still gives a usable one.
    const std::string fileName = namePrefix + sanitizeFilename(lastSegment(image.string())) + "_" +
                                 std::to_string(millisecondsSinceEpoch(*clock_));
    http::MultipartBody form;
    form.field("upload_preset", uploadPreset_).field("folder", folder);
    // Streamed from disk: the same bytes as reading the file first, without
    // a blocking read on the UI loop.
    form.file("file", image, fileName, "application/octet-stream");
    http::Request request("POST", mediaUploadUrl(cloudName_, "image"));
    request.setMultipart(std::move(form));
    request.maxReplySize = kMaxReplySize;

    // This client belongs to the service, unlike the local ones of the signed uploads, so the
    // service must outlive the returned task.
    auto sending = mediaClient_.send(std::move(request));
    http::Response reply = co_await sending;
    if (reply.status() != 200) {
      throw std::runtime_error("Cloudinary upload failed (" + std::to_string(reply.status()) +
                               "): " + lossyText(reply));
    }
    const std::string what = "Cloudinary upload failed";
    auto secureUrl = textMember(objectFromUtf8(reply, what), "secure_url", what);
    if (!secureUrl) throw std::runtime_error(kIncompleteText);
    co_return secureUrl;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  log::error(logPrefix + failure);
  co_return std::nullopt;
}

std::string StorageService::sanitizeFilename(std::string_view name) {
  // A name read from disk need not be UTF-8; what is not becomes U+FFFD and
  // then "-" like any other character outside a-z and 0-9.
  auto valid = glib::CharsPtr::adopt(g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())));
  // Lower case comes first because the fold table lists only small letters: "Ã" must become "ã"
  // before it can turn into "a".
  std::string text = glib::CharsPtr::adopt(g_utf8_strdown(valid.get(), -1)).get();

  // Cuts at the last dot only: a.b.jpg leaves a.b, which ends as a-b. A name such as .png has its
  // dot at position 0 and leaves nothing.
  if (size_t dot = text.rfind('.'); dot != std::string::npos) text.resize(dot);

  static const std::pair<const char*, const char*> kFolds[] = {
      {"á", "a"}, {"à", "a"}, {"â", "a"}, {"ã", "a"}, {"ä", "a"}, {"é", "e"}, {"è", "e"}, {"ê", "e"},
      {"ë", "e"}, {"í", "i"}, {"ì", "i"}, {"î", "i"}, {"ï", "i"}, {"ó", "o"}, {"ò", "o"}, {"ô", "o"},
      {"õ", "o"}, {"ö", "o"}, {"ú", "u"}, {"ù", "u"}, {"û", "u"}, {"ü", "u"}, {"ç", "c"}, {"ñ", "n"}};
  for (const auto& [from, to] : kFolds) replaceAll(text, from, to);

  // Every character outside a-z and 0-9 becomes one "-", and runs of "-"
  // collapse, so a multi-byte character needs no special case.
  std::string out;
  out.reserve(text.size());
  // "Verão 2024!.JPG" arrives here as "verao 2024!" and leaves as "verao-2024-"; the trimming
  // below makes it "verao-2024".
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      out.push_back(c);
    } else if (out.empty() || out.back() != '-') {
      out.push_back('-');
    }
  }
  const size_t first = out.find_first_not_of('-');
  // Reached when no letter or digit was left, an empty name included; find_last_not_of below can
  // then rely on finding one.
  if (first == std::string::npos) return {};
  out = out.substr(first, out.find_last_not_of('-') - first + 1);
  // Only ASCII is left by now, so cutting at a byte count cannot split a character.
  if (out.size() > 254) out.resize(254);
  return out;
}

}  // namespace quorlen::services
