/*
 * Downloads videos into encrypted files, lists them in one JSON metadata file, and decrypts or
 * deletes them on request. A download sends the request, obtains the key, streams the body through
 * the encrypting file and only then records the entry, so a listed video is one whose encryption
 * finished. Concurrent requests for the key share one KeyFlight, and the key itself lives in the
 * secure store. File work is offloaded, and each read or change of the metadata file holds
 * metadataLock_ from start to end. Deletion goes the other way round, with the entry removed last.
 */
#include "app/feed/offline_video_service.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <glib.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <openssl/rand.h>

#include "app/feed/offline_cipher_error.h"
#include "app/feed/offline_decryptor.h"
#include "app/feed/offline_encrypting_file.h"
#include "app/feed/offline_file_names.h"
#include "app/feed/offline_gio_call.h"
#include "app/feed/offline_local_time.h"
#include "app/feed/offline_stream_encryption.h"
#include "app/feed/plain_copy_sweep.h"
#include "platform/async/glib_ptr.h"
#include "platform/async/offload.h"
#include "platform/http/error.h"
#include "platform/http/request.h"
#include "platform/log/log.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/secure_store.h"

namespace quorlen::services {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kUrlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// URL-safe Base64 with padding: three bytes become four characters of six bits each. A 32-byte key
// gives 40 characters for its first 30 bytes, then three characters and one '=' for the last two,
// 44 in all.
std::string encodeKeyText(const std::string& bytes) {
  std::string text;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte from 0x80 up would be negative and its sign
    // bits would spill over the others.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) text += kUrlSafeAlphabet[(v >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One left-over byte fills two characters and takes "==", two fill three and take "=". The
  // single byte 0xFF becomes the six-bit values 63 and 48, that is "_w==".
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += kUrlSafeAlphabet[(v >> 18) & 63];
    text += kUrlSafeAlphabet[(v >> 12) & 63];
    text += rest == 2 ? kUrlSafeAlphabet[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// URL-safe Base64 with padding; throws with the reason.
std::string decodeKeyText(const std::string& text) {
  // The encoder pads its output to whole groups of four, so any other length means the text was
  // cut or altered.
  if (text.size() % 4 != 0) throw std::runtime_error("Invalid length (" + std::to_string(text.size()) + ")");
  std::string bytes;
  unsigned v = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding may stand only in the last two places: in a text of 44 characters, at index 42 or
      // 43.
      if (i + 2 < text.size()) throw std::runtime_error("Invalid padding at " + std::to_string(i));
      ++padding;
      continue;
    }
    if (padding > 0) throw std::runtime_error("Invalid character after padding at " + std::to_string(i));
    // The search covers the 64 characters but not the terminating zero, so a zero byte in the text
    // is rejected too.
    const char* at = std::char_traits<char>::find(kUrlSafeAlphabet, 64, c);
    if (!at) throw std::runtime_error("Invalid character at " + std::to_string(i));
    v = (v << 6) | static_cast<unsigned>(at - kUrlSafeAlphabet);
    bits += 6;
    // Within a group the bit count runs 6, 12, 10, 8, and a byte leaves at each of the last three.
    // Old high bits in v are harmless because of the mask. Bits left at the end are dropped:
    // "_w==" carries 12 bits and yields one byte.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // RAND_bytes reports success only with 1. Any other result must throw, or the zero-filled buffer
  // would be used as key material.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw OfflineCipherError("RAND_bytes");
  }
  return bytes;
}

// Missing, unreadable, not JSON or not an object: empty.
Json loadMetadataFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Json::object();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Json::object();
  // With exceptions turned off, a syntax error comes back as a discarded value, which is tested
  // next.
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Json::object();
  return parsed;
}

void removeIfPresent(const std::filesystem::path& file) {
  // A file that is already gone counts as deleted, so a deletion can be repeated after a partial
  // failure.
  if (g_unlink(file.c_str()) != 0 && errno != ENOENT) {
    throw std::runtime_error("Cannot delete " + file.string() + ": " + g_strerror(errno));
  }
}

}  // namespace

OfflineVideoService::OfflineVideoService(storage::SecureStore& secureStore) : secureStore_(secureStore) {}

OfflineVideoService::~OfflineVideoService() = default;

// ---- Key -----------------------------------------------------------------------

async::Task<std::string> OfflineVideoService::getOrCreateEncryptionKey() {
  // Callers that arrive while a key is being read or created join that flight. Otherwise two first
  // downloads could each create a key, and the later write would replace the one the other video
  // was encrypted with.
  std::shared_ptr<KeyFlight> flight = keyFlight_;
  if (!flight) {
    // Started after the local is set: a store that answers at once ends the
    // flight before spawn() returns.
    flight = keyFlight_ = std::make_shared<KeyFlight>();
    tasks_.spawn(runKeyFlight(flight));
  }
  while (!flight->done) co_await flight->waiters.wait();
  // Each waiter of a failed flight gets the same exception.
  if (flight->error) std::rethrow_exception(flight->error);
  co_return flight->key;
}

async::Task<void> OfflineVideoService::runKeyFlight(std::shared_ptr<KeyFlight> flight) {
  try {
    flight->key = co_await readOrCreateKey();
  } catch (...) {
    flight->error = std::current_exception();
  }
  flight->done = true;
  // A finished flight is dropped, after success or failure, so the next call reads the store
  // again. The comparison leaves a newer flight in place.
  if (keyFlight_ == flight) keyFlight_.reset();
  flight->waiters.wakeAll();
}

async::Task<std::string> OfflineVideoService::readOrCreateKey() {
  std::string name = kKeyName;
  // The read stands outside the try block below: an error from the store ends the call and does
  // not lead to a new key. Only an absent or undecodable value does.
  std::optional<std::string> stored = co_await secureStore_.read(std::move(name));
  if (stored) {
    log::addSecret(*stored);
    try {
      std::string key = decodeKeyText(*stored);
      if (key.size() != OfflineEncryptingFile::kKeySize) {
        throw std::runtime_error("the key has " + std::to_string(key.size()) + " bytes, not 32");
      }
      co_return key;
    } catch (const std::exception& e) {
      log::error(std::string("Error decoding stored encryption key: ") + e.what() + ". Regenerating.");
    }
  }
  std::string key = randomBytes(OfflineEncryptingFile::kKeySize);
  std::string text = encodeKeyText(key);
  log::addSecret(text);
  std::string writeName = kKeyName;
  // The key is returned only after the write has succeeded, so no video is encrypted with a key
  // that was not stored.
  co_await secureStore_.write(std::move(writeName), std::move(text));
  co_return key;
}

// ---- Download ------------------------------------------------------------------

async::Task<void> OfflineVideoService::downloadAndEncryptVideo(std::string videoId, std::string url,
                                                               nlohmann::ordered_json details, Progress progress) {
  auto session = glib::ObjectPtr<SoupSession>::adopt(soup_session_new());
  // However long the video takes, a transfer where no byte moved for this
  // long has stalled: libsoup's timeout limits each socket read, not the whole.
  soup_session_set_timeout(session.get(), static_cast<guint>(http::Request::kDefaultStallLimit.count() / 1000));
  auto message = glib::ObjectPtr<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
  if (!message) throw std::runtime_error("Invalid media URL");
  auto cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());

  SoupSession* client = session.get();
  SoupMessage* request = message.get();
  GCancellable* cancel = cancellable.get();
  // The lambda holds plain pointers. The owning pointers stay in this coroutine's frame while the
  // send is awaited, which keeps the three objects alive.
  OfflineGioCall::Start start = [client, request, cancel](GAsyncReadyCallback callback, gpointer data) {
    soup_session_send_async(client, request, G_PRIORITY_DEFAULT, cancel, callback, data);
  };
  OfflineGioCall sending(std::move(start), cancel);
  glib::ObjectPtr<GAsyncResult> sent = co_await std::move(sending);
  glib::ErrorPtr error;
  auto stream = glib::ObjectPtr<GInputStream>::adopt(soup_session_send_finish(client, sent.get(), error.out()));
  if (!stream && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    throw std::runtime_error(http::timeoutText());
  }
  if (!stream) throw std::runtime_error(error ? error->message : "the request failed");

  const guint status = soup_message_get_status(request);
  // libsoup returns a body stream for error statuses too. Checking here, before the target file is
  // opened, keeps an error page from being stored as a video.
  if (status != 200) throw std::runtime_error("Failed to download video: Status code " + std::to_string(status));
  SoupMessageHeaders* headers = soup_message_get_response_headers(request);
  // Only a response with Content-Length encoding states its size up front. For others, such as
  // chunked ones, 0 is used and no progress is reported.
  const goffset declared = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH
                               ? soup_message_headers_get_content_length(headers)
                               : 0;

  std::string key = co_await getOrCreateEncryptionKey();
  // Drawn anew for each download, because one key serves all the videos.
  std::string iv = randomBytes(OfflineEncryptingFile::kIvSize);
  auto open = [videoId, key = std::move(key), iv = std::move(iv)]() mutable {
    std::filesystem::path target = OfflineFileNames::encryptedFile(OfflineFileNames::videosDirectory(), videoId);
    return std::make_shared<OfflineEncryptingFile>(std::move(target), std::move(key), std::move(iv));
  };
  std::shared_ptr<OfflineEncryptingFile> file = co_await async::offload(std::move(open));

  std::function<void(std::uint64_t)> onChunk;
  if (declared > 0 && progress) {
    onChunk = [progress, declared](std::uint64_t received) {
      // With 20000000 bytes declared, 5000000 received report 0.25.
      progress(static_cast<double>(received) / static_cast<double>(declared));
    };
  }
  async::Task<std::uint64_t> encrypting =
      OfflineStreamEncryption::encrypt(std::move(stream), std::move(file), std::move(cancellable), std::move(onChunk));
  const std::uint64_t size = co_await encrypting;
  // A transfer or encryption that throws does not get here, so it adds no entry and leaves an
  // existing one as it was.
  co_await saveMetadata(std::move(videoId), std::move(details), size);
}

// ---- Metadata ------------------------------------------------------------------

async::Task<void> OfflineVideoService::saveMetadata(std::string videoId, nlohmann::ordered_json details,
                                                    std::uint64_t fileSize) {
  // The lambda captures values and not `this`. The lock spans the read, the change and the write;
  // otherwise two downloads ending together could each write back a file without the other's
  // entry.
  auto work = [lock = metadataLock_, videoId = std::move(videoId), details = std::move(details), fileSize] {
    std::lock_guard<std::mutex> hold(*lock);
    const std::filesystem::path file = OfflineFileNames::metadataFile(OfflineFileNames::videosDirectory());
    Json metadata = loadMetadataFile(file);
    Json entry = Json::object();
    entry["id"] = videoId;
    entry["fileSize"] = fileSize;
    entry["downloadedAt"] = OfflineLocalTime::now();
    entry["details"] = details;
    // Assigning an existing member keeps its place.
    metadata[videoId] = std::move(entry);
    storage::AtomicFile::write(file, metadata.dump(), 0644);
  };
  co_await async::offload(std::move(work));
}

async::Task<std::vector<nlohmann::ordered_json>> OfflineVideoService::getDownloadedVideos() {
  auto work = [lock = metadataLock_] {
    std::lock_guard<std::mutex> hold(*lock);
    Json metadata = loadMetadataFile(OfflineFileNames::metadataFile(OfflineFileNames::videosDirectory()));
    std::vector<Json> entries;
    // The ordered JSON type keeps insertion order, so the list runs in the order in which the
    // videos were first recorded.
    for (auto& [id, entry] : metadata.items()) entries.push_back(entry);
    return entries;
  };
  co_return co_await async::offload(std::move(work));
}

// ---- Decrypt, delete, clean ----------------------------------------------------

async::Task<std::filesystem::path> OfflineVideoService::decryptVideoToTemp(std::string videoId) {
  auto locate = [videoId] {
    // A copy from an earlier opening must not outlive a failure.
    removeIfPresent(OfflineFileNames::plainCopy(OfflineFileNames::plainDirectory(), videoId));
    std::filesystem::path file = OfflineFileNames::encryptedFile(OfflineFileNames::videosDirectory(), videoId);
    std::error_code ec;
    // symlink_status looks at the link itself, and with an error code it does not throw: a path
    // that cannot be examined is also reported as not found.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      throw std::runtime_error("Encrypted video file not found.");
    }
    return file;
  };
  std::filesystem::path encrypted = co_await async::offload(std::move(locate));
  // Asked for only after the file was found, so opening a missing video does not create a key.
  std::string key = co_await getOrCreateEncryptionKey();
  auto decrypt = [videoId, encrypted, key = std::move(key)] {
    std::filesystem::path target = OfflineFileNames::plainCopy(OfflineFileNames::plainDirectory(), videoId);
    OfflineDecryptor::decryptToFile(encrypted, key, target);
    // The plain copy stays on disk after this returns, until cleanTempVideo(), a deletion or the
    // next opening of the same video removes it.
    return target;
  };
  co_return co_await async::offload(std::move(decrypt));
}

async::Task<void> OfflineVideoService::deleteDownload(std::string videoId) {
  auto removeFile = [videoId] {
    // The encrypted file goes first: if this throws, the entry is kept, so the video stays listed
    // and the deletion can be tried again.
    removeIfPresent(OfflineFileNames::encryptedFile(OfflineFileNames::videosDirectory(), videoId));
  };
  co_await async::offload(std::move(removeFile));
  std::string cleaningId = videoId;
  co_await cleanTempVideo(std::move(cleaningId));
  auto removeEntry = [lock = metadataLock_, videoId] {
    std::lock_guard<std::mutex> hold(*lock);
    const std::filesystem::path file = OfflineFileNames::metadataFile(OfflineFileNames::videosDirectory());
    Json metadata = loadMetadataFile(file);
    // Erasing an id that is not in the object does nothing; the file is still rewritten.
    metadata.erase(videoId);
    storage::AtomicFile::write(file, metadata.dump(), 0644);
  };
  co_await async::offload(std::move(removeEntry));
}

async::Task<void> OfflineVideoService::cleanTempVideo(std::string videoId) {
  try {
    auto work = [videoId] {
      removeIfPresent(OfflineFileNames::plainCopy(OfflineFileNames::plainDirectory(), videoId));
    };
    co_await async::offload(std::move(work));
  } catch (const std::exception& e) {
    // Logged and not passed on, so a plain copy that cannot be removed does not stop
    // deleteDownload() from removing the entry.
    log::error("Error cleaning temp video " + videoId + ": " + e.what());
  }
}

// Not a coroutine itself: it hands the sweep's own task to the caller.
async::Task<void> OfflineVideoService::sweepPlainCopies() { return PlainCopySweep::run(); }

}  // namespace quorlen::services
