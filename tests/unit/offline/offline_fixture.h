/*
 * Gives the offline video tests a ready store with a fake keyring, an HTTP test server and file
 * helpers. A test usually registers bytes with serve(), passes the address to download(), then
 * looks at the encrypted file, the stored key or the listing. The members depend on one another,
 * so their declaration order matters.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/feed/offline_video_service.h"
#include "platform/async/fake_clock.h"
#include "platform/storage/directories.h"
#include "platform/storage/memory_secure_store.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services::offline_test {

// The same seed gives the same bytes in each run, so a failure can be repeated. The bytes include
// zeros and are not valid text; compare them as whole strings, never as C strings.
inline std::string randomText(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// A file that cannot be opened reads as an empty string, so check for existence separately where
// the difference matters.
inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// AES-256-CBC with PKCS#7 padding of the whole text in one call.
inline std::string encryptInOnePiece(const std::string& key, const std::string& iv, const std::string& plain) {
  // The key must have 32 bytes and the iv 16: OpenSSL gets bare pointers and reads that many bytes
  // whatever the strings hold.
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 16 bytes, so 32 spare bytes are enough.
  std::string out(plain.size() + 32, '\0');
  int first = 0;
  int last = 0;
  EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &first,
                    reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  // The final padded block goes right behind what the update wrote. For 20 bytes of text, the
  // update writes 16 and this call 16, giving 32 in all.
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + first, &last);
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<std::size_t>(first + last));
  return out;
}

// The offline store on the test backend, with files in this process's own
// home (the test runner gives each process one).
class OfflineStoreFixture : public ::testing::Test {
 protected:
  static std::filesystem::path videosDirectory() {
    return storage::Directories::documentsDirectory() / "offline_videos";
  }
  static std::filesystem::path plainDirectory() {
    return storage::Directories::applicationCacheDirectory() / "offline_temp";
  }
  static std::filesystem::path encryptedFile(const std::string& name) { return videosDirectory() / (name + ".enc"); }

  // Serves `bytes` at /media/<name> and gives its address.
  std::string serve(const std::string& name, const std::string& bytes, bool chunked = false) {
    test::Reply reply = test::Reply::bytes(200, bytes, "video/mp4");
    if (chunked) reply.asChunked();
    backend.on("GET", "/media/" + name, reply);
    return backend.baseUrl() + "/media/" + name;
  }

  // Returns only when the download has ended, so the progress vector just has to outlive this
  // call. Without a vector the callback stays empty.
  void download(const std::string& id, const std::string& url, std::vector<double>* progress = nullptr) {
    nlohmann::ordered_json details = {{"id", id}, {"title", "Vídeo " + id}};
    OfflineVideoService::Progress report;
    if (progress) report = [progress](double fraction) { progress->push_back(fraction); };
    test::await(service.downloadAndEncryptVideo(id, url, details, report));
  }

  // An empty string means that no key is stored.
  std::string storedKey() {
    auto it = secure.contents().find(OfflineVideoService::kKeyName);
    return it == secure.contents().end() ? "" : it->second;
  }

  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    for (const auto& entry : test::await(service.getDownloadedVideos())) ids.push_back(entry["id"]);
    return ids;
  }

  // The store is built on the clock and the service on the store, so they must be declared in this
  // order; destruction then runs the other way round.
  test::LogCapture logs;
  test::TestBackend backend;
  async::FakeClock clock;
  storage::MemorySecureStore secure{clock};
  OfflineVideoService service{secure};
};

}  // namespace quorlen::services::offline_test
