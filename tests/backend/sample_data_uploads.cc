/*
 * Plays both ends of a file upload in memory: it issues signatures, accepts the files and serves
 * them back. A client first calls the signature route, whose answer depends on the UploadTarget,
 * then sends the file to the media route or the object store with that signature. Accepted bytes
 * are filed under the URL path they will be fetched from, so serving is a lookup by request path.
 * One UploadDemo holds all of this behind a single mutex, and the UploadRoutes handle shares only
 * the reply delay with it.
 */
#include "tests/backend/sample_data_uploads.h"

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quorlen::test {

// Kept apart from UploadDemo so that a test can change the delay through its handle while handlers
// run; being atomic, it needs no mutex.
struct UploadRoutes::State {
  std::atomic<std::int64_t> delayMilliseconds{0};
};

// Takes effect for replies built from now on, as delayed() reads the value anew for each one.
void UploadRoutes::delayUploads(std::chrono::milliseconds delay) { state_->delayMilliseconds = delay.count(); }

namespace {

using Json = nlohmann::ordered_json;

// 256u << 20 is 268435456 bytes. It is compared with the announced total of a chunked upload and
// with the body of an object-store PUT.
constexpr std::uint64_t kMaxUploadSize = 256u << 20;
constexpr const char* kBucket = "demo-bucket";

// The upper bound of g_random_int_range is exclusive, so the index runs from 0 to 15 and stays
// within the digits.
std::string randomHex(int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < digits; ++i) out.push_back(kHex[g_random_int_range(0, 16)]);
  return out;
}

// The media routes nest the text as {"error": {"message": …}}, unlike the flat bodies of the other
// routes here.
Reply mediaError(int status, const std::string& message) {
  return Reply::json(status, Json{{"error", {{"message", message}}}});
}

// "bytes <first>-<last>/<total>" with first <= last < total.
struct ContentRange {
  // Both ends are inclusive: 0-99 of 250 covers 100 bytes.
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
};

std::optional<ContentRange> parseContentRange(const std::string& text) {
  unsigned long long first = 0, last = 0, total = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "bytes %llu-%llu/%llu%c", &first, &last, &total, &end) != 3) return std::nullopt;
  if (first > last || last >= total) return std::nullopt;
  return ContentRange{first, last, total};
}

// Returns the first match, or null. The pointer leads into the request and is valid only as long
// as it is.
const RecordedRequest::Part* partNamed(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

class UploadDemo {
 public:
  UploadDemo(TestBackend& backend, UploadTarget target, std::shared_ptr<UploadRoutes::State> routes)
      : backend_(backend), target_(target), routes_(std::move(routes)) {}

  // Every handler captures `self`, which keeps this object alive once installUploadSampleData has
  // returned. Only the two routes that receive files go through delayed().
  void install(const std::shared_ptr<UploadDemo>& self) {
    backend_.onHandler("GET", "/cloudinary/signature", [self](const RecordedRequest& r) { return self->sign(r); });
    backend_.onHandler("POST", "/v1_1/:cloud/:resource/upload",
                       [self](const RecordedRequest& r) { return self->delayed(self->mediaUpload(r)); });
    backend_.onHandler("PUT", "/object-store/:bucket/:key",
                       [self](const RecordedRequest& r) { return self->delayed(self->put(r)); });
    backend_.onHandler("GET", "/object-store/:bucket/:key",
                       [self](const RecordedRequest& r) { return self->serve(r); });
    backend_.onHandler("GET", "/media/:cloud/:resource/upload/:folder/:file",
                       [self](const RecordedRequest& r) { return self->serve(r); });
    // Delivery addresses may carry a transformation step after "/upload/".
    backend_.onHandler("GET", "/media/:cloud/:resource/upload/:transform/:folder/:file",
                       [self](const RecordedRequest& r) { return self->serve(r); });
  }

 private:
  struct Stored {
    std::string contentType;
    std::string bytes;
  };
  // `total` stays 0 until the first chunk is accepted, which is how mediaUpload knows there is
  // nothing to compare with yet.
  struct Pending {
    std::uint64_t total = 0;
    std::string bytes;
  };

  // Only marks the reply. The handler has returned and released mutex_ by then, so a delayed
  // upload does not hold up the other routes.
  Reply delayed(Reply reply) const {
    reply.delay = std::chrono::milliseconds(routes_->delayMilliseconds.load());
    return reply;
  }

  // A header of exactly 7 characters is "Bearer " with no token behind it. Any non-empty token is
  // accepted.
  Reply sign(const RecordedRequest& request) {
    auto auth = request.header("Authorization");
    if (!auth || auth->rfind("Bearer ", 0) != 0 || auth->size() == 7) {
      return Reply::json(401, Json{{"message", "Token inválido ou expirado."}});
    }
    std::lock_guard lock(mutex_);
    const std::string signature = randomHex(40);
    if (target_ == UploadTarget::ObjectStore) {
      const std::string key = randomHex(16);
      const std::string publicUrl = backend_.baseUrl() + "/object-store/" + kBucket + "/" + key;
      // Ties the signature to this one key; put() looks it up by the key in the URL.
      presigned_[key] = signature;
      return Reply::json(200, Json{{"provider", "s3"},
                                   {"uploadUrl", publicUrl + "?X-Amz-Expires=900&X-Amz-Signature=" + signature},
                                   {"publicUrl", publicUrl},
                                   {"public_id", key}});
    }
    // Stays valid after use, because the chunks of one upload all carry the same signature.
    signatures_.insert(signature);
    return Reply::json(200, Json{{"cloudName", "quorlen-demo"},
                                 {"apiKey", "demo-media-key"},
                                 {"timestamp", g_get_real_time() / G_USEC_PER_SEC},
                                 {"signature", signature}});
  }

  // Checks the file part, then the credentials, then the chunk headers, and nothing is stored
  // before all of them pass. Without "Content-Range" the file part is the whole file and goes
  // straight to finish().
  Reply mediaUpload(const RecordedRequest& request) {
    const auto* file = partNamed(request, "file");
    const auto* preset = partNamed(request, "upload_preset");
    const auto* signature = partNamed(request, "signature");
    if (!file) return mediaError(400, "Missing required parameter - file");
    std::lock_guard lock(mutex_);
    // An "upload_preset" part makes the upload unsigned, and the signature parts are then not
    // looked at.
    if (preset) {
      if (preset->body.empty()) return mediaError(400, "Upload preset must be specified when using unsigned upload");
    } else {
      if (!partNamed(request, "api_key") || !partNamed(request, "timestamp")) {
        return mediaError(400, "Missing required parameter - api_key");
      }
      if (!signature || !signatures_.count(signature->body)) return mediaError(401, "Invalid Signature");
    }
    const auto* folderPart = partNamed(request, "folder");
    const std::string folder = folderPart && !folderPart->body.empty() ? folderPart->body : "uploads";
    const std::string& cloud = request.params.at("cloud");
    const std::string& resource = request.params.at("resource");

    auto rangeHeader = request.header("Content-Range");
    if (!rangeHeader) return finish(cloud, resource, folder, file->body);

    auto range = parseContentRange(*rangeHeader);
    auto uploadId = request.header("X-Unique-Upload-Id");
    if (!range || !uploadId || uploadId->empty()) return mediaError(400, "Invalid chunked upload headers");
    if (range->total > kMaxUploadSize) return mediaError(413, "File size too large");
    // With inclusive bounds, "bytes 100-249/250" has to bring 249 - 100 + 1 = 150 bytes.
    if (file->body.size() != range->last - range->first + 1) return mediaError(400, "Chunk size does not match range");
    // Creates an empty entry for a new upload id, so a first chunk has to start at 0 to pass the
    // next check.
    Pending& pending = pending_[*uploadId];
    // After "bytes 0-99/250" the entry holds 100 bytes, so the next chunk must start at 100 and
    // again name 250. A gap, a repeat or another total discards the upload, and the client has to
    // begin again from byte 0.
    if (range->first != pending.bytes.size() || (pending.total && pending.total != range->total)) {
      pending_.erase(*uploadId);
      return mediaError(400, "Chunk out of order");
    }
    pending.total = range->total;
    pending.bytes += file->body;
    if (pending.bytes.size() < pending.total) {
      return Reply::json(200, Json{{"done", false}, {"bytes", pending.bytes.size()}});
    }
    // The bytes are moved out first, as `pending` refers into the map and dangles after the erase.
    std::string whole = std::move(pending.bytes);
    pending_.erase(*uploadId);
    return finish(cloud, resource, folder, whole);
  }

  // Call with mutex_ held: it writes stored_ without locking, and std::mutex cannot be locked
  // twice by one thread. The path built here must keep the shape of the "/media/…" routes, or
  // serve() would never be asked for it.
  Reply finish(const std::string& cloud, const std::string& resource, const std::string& folder,
               const std::string& bytes) {
    const bool video = resource == "video";
    const std::string name = randomHex(20);
    const std::string file = name + (video ? ".mp4" : resource == "image" ? ".jpg" : ".bin");
    const std::string path = "/media/" + cloud + "/" + resource + "/upload/" + folder + "/" + file;
    stored_[path] = Stored{video                 ? "video/mp4"
                           : resource == "image" ? "image/jpeg"
                                                 : "application/octet-stream",
                           bytes};
    return Reply::json(200, Json{{"public_id", folder + "/" + name},
                                 {"resource_type", resource},
                                 {"bytes", bytes.size()},
                                 {"secure_url", backend_.baseUrl() + path}});
  }

  Reply put(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string& key = request.params.at("key");
    auto issued = presigned_.find(key);
    // The end() test has to precede issued->second. A request without the signature parameter
    // compares unequal and is refused as well.
    if (request.params.at("bucket") != kBucket || issued == presigned_.end() ||
        request.queryValue("X-Amz-Signature") != issued->second) {
      return Reply::text(403,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>SignatureDoesNotMatch</Code>"
                         "<Message>The request signature we calculated does not match the signature you "
                         "provided.</Message></Error>",
                         "application/xml");
    }
    if (request.body.size() > kMaxUploadSize) return Reply::text(413, "EntityTooLarge", "text/plain");
    // Filed under the request's path, which is what serve() looks up for a GET of the same
    // address. A repeated PUT replaces the object.
    stored_[request.path] = Stored{request.header("Content-Type").value_or("application/octet-stream"), request.body};
    return Reply::empty(200).withHeader("ETag", "\"" + randomHex(32) + "\"");
  }

  Reply serve(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    std::string path = request.path;
    // Files are stored without the transformation, so its step is cut out:
    // ".../upload/w_200/uploads/x.mp4" becomes ".../upload/uploads/x.mp4" and the original bytes
    // are served. The search begins at the slash ending "/upload/" (its offset plus 7), so equal
    // text earlier in the path is left alone.
    if (request.params.count("transform")) {
      const std::string step = "/" + request.params.at("transform");
      path.erase(path.find(step, path.find("/upload/") + 7), step.size());
    }
    auto it = stored_.find(path);
    if (it == stored_.end()) return Reply::json(404, Json{{"error", "Not found"}});
    return Reply::bytes(200, it->second.bytes, it->second.contentType);
  }

  TestBackend& backend_;
  const UploadTarget target_;
  const std::shared_ptr<UploadRoutes::State> routes_;
  // Guards the four containers below. The delay in routes_ is atomic and stays outside it.
  std::mutex mutex_;
  std::set<std::string> signatures_;
  std::map<std::string, std::string> presigned_;  // key -> signature
  std::map<std::string, Pending> pending_;        // by upload id
  std::map<std::string, Stored> stored_;          // by path
};

}  // namespace

// The state is shared by the demo and the returned handle, so dropping the handle leaves the
// routes working with the last delay set.
UploadRoutes installUploadSampleData(TestBackend& backend, UploadTarget target) {
  auto routes = std::make_shared<UploadRoutes::State>();
  auto demo = std::make_shared<UploadDemo>(backend, target, routes);
  demo->install(demo);
  return UploadRoutes(routes);
}

}  // namespace quorlen::test
