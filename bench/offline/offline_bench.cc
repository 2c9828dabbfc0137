// Offline store throughput against the openssl command, in one run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "app/feed/offline_encrypting_file.h"
#include "app/feed/offline_file_names.h"
#include "app/feed/offline_stream_encryption.h"
#include "app/feed/offline_video_service.h"
#include "bench/media/bench_runs.h"
#include "bench/media/dispatch_watch.h"
#include "platform/storage/memory_secure_store.h"

namespace quorlen::bench {
namespace {

// 500 MiB, or 524288000 bytes. It must be a whole number of 1 MiB blocks, because writeRandomFile
// writes in such blocks and would overshoot any other size.
constexpr std::size_t kFileSize = 500u << 20;
constexpr int kRuns = 3;

// Gives the number after `field`, or -1 when no line starts with it. `field` carries its colon:
// for "VmHWM:   2048 kB" the parse starts after the colon, skips the blanks and stops at the unit,
// giving 2048.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
  }
  return -1;
}

// Resets the peak resident size to the current one; gives the current one.
long resetPeakKb() {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the size is read below.
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusKb("VmRSS:");
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Taken as unsigned, since a negative char would index outside the digits. 0xAF gives "af".
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::string urlSafeBase64(const std::string& bytes) {
  // Base64 gives 4 characters for each started group of 3 bytes, and EVP_EncodeBlock adds a
  // terminating zero: a 32-byte key needs 4 * 11 + 1 = 45. The returned length leaves the zero
  // out, so the resize cuts to 44, padding included.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(n));
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

std::string random(std::size_t n) {
  std::string bytes(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n));
  return bytes;
}

void writeRandomFile(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t done = 0; done < kFileSize; done += 1u << 20) out << random(1u << 20);
}

// Whether `a` from `offsetA` on equals `b` as a whole.
bool sameBytes(const std::filesystem::path& a, std::size_t offsetA, const std::filesystem::path& b) {
  // If `a` is shorter than the offset, the unsigned difference wraps to a huge number, which does
  // not match either.
  if (std::filesystem::file_size(a) - offsetA != std::filesystem::file_size(b)) return false;
  std::ifstream inA(a, std::ios::binary);
  std::ifstream inB(b, std::ios::binary);
  inA.seekg(static_cast<std::streamoff>(offsetA));
  std::vector<char> x(1u << 20), y(1u << 20);
  // The last, short read sets the stream's fail state, but its bytes are still compared before the
  // loop ends. With an exact multiple of 1 MiB, one more pass reads and compares nothing.
  while (inA && inB) {
    inA.read(x.data(), static_cast<std::streamsize>(x.size()));
    inB.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (inA.gcount() != inB.gcount() || !std::equal(x.begin(), x.begin() + inA.gcount(), y.begin())) return false;
  }
  return true;
}

// Seconds the command took; exits on failure.
double runCommand(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int status = 0;
  GError* error = nullptr;
  const auto start = Clock::now();
  // Blocks until the child exits, so the time covers process start and file access as well as the
  // cipher.
  const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                                &status, &error);
  const double seconds = ms(Clock::now() - start) / 1000;
  // A failed spawn fills `error`; a command that ran but failed leaves it null, hence the fallback
  // text.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    std::fprintf(stderr, "openssl failed: %s\n", error ? error->message : "non-zero exit");
    std::exit(1);
  }
  return seconds;
}

struct Measured {
  double seconds;
  long peakGrowthKb;
  double stallMs;
};

// Runs one task on the main loop and gives its time, memory growth and longest stall. `make` is
// called inside the timed span, so opening files and creating the task count too. A task still
// pending after 600 seconds ends the program.
template <typename Make>
Measured measure(Make make) {
  const long base = resetPeakKb();
  quorlen::bench::DispatchWatch watch;
  watch.start();
  const auto start = Clock::now();
  auto task = make();
  if (!pumpUntil([&] { return task.done(); }, std::chrono::seconds(600))) {
    std::fprintf(stderr, "timed out\n");
    std::exit(1);
  }
  const double seconds = ms(Clock::now() - start) / 1000;
  watch.stop();
  task.result();
  // VmHWM is the peak since the reset, so taking off the resident size at that moment leaves the
  // growth during the task.
  return {seconds, statusKb("VmHWM:") - base, watch.longestMs()};
}

void printThroughput(const char* name, const std::vector<double>& seconds, const std::vector<double>& baseline) {
  std::vector<double> speeds;
  std::vector<double> baseSpeeds;
  for (double s : seconds) speeds.push_back(static_cast<double>(kFileSize >> 20) / s);
  for (double s : baseline) baseSpeeds.push_back(static_cast<double>(kFileSize >> 20) / s);
  printRow(name, speeds, baseSpeeds);
}

int run(const std::filesystem::path& work) {
  const std::filesystem::path plain = work / "plain.bin";
  const std::filesystem::path commandCipher = work / "command.enc";
  const std::filesystem::path commandPlain = work / "command.dec";
  std::printf("Writing %zu MB of random bytes...\n", kFileSize >> 20);
  writeRandomFile(plain);

  // One key and IV serve both sides in every run: the ciphertexts can be compared byte for byte
  // only if both match.
  const std::string key = random(32);
  const std::string iv = random(16);
  storage::MemorySecureStore keys;
  // The service gets the key through the store, while the encryption below gets the raw bytes;
  // both must be the same key for the round trip to hold.
  keys.preset(services::OfflineVideoService::kKeyName, urlSafeBase64(key));
  services::OfflineVideoService service(keys);
  const std::filesystem::path stored =
      services::OfflineFileNames::encryptedFile(services::OfflineFileNames::videosDirectory(), "bench");

  std::vector<double> ourEncrypt, commandEncrypt, ourDecrypt, commandDecrypt;
  long peakKb = 0;
  double stallMs = 0;
  bool sameAsCommand = true;
  bool roundTrips = true;
  for (int i = 0; i < kRuns; ++i) {
    const Measured encrypted = measure([&] {
      GFile* file = g_file_new_for_path(plain.c_str());
      auto stream = glib::ObjectPtr<GInputStream>::adopt(G_INPUT_STREAM(g_file_read(file, nullptr, nullptr)));
      g_object_unref(file);
      auto cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
      auto target = std::make_shared<services::OfflineEncryptingFile>(stored, key, iv);
      return services::OfflineStreamEncryption::encrypt(std::move(stream), std::move(target), std::move(cancellable),
                                                        nullptr);
    });
    ourEncrypt.push_back(encrypted.seconds);
    commandEncrypt.push_back(runCommand({"openssl", "enc", "-aes-256-cbc", "-K", hex(key), "-iv", hex(iv), "-in",
                                         plain.string(), "-out", commandCipher.string()}));
    // The stored file starts with the 16-byte IV, which the command does not write when given -K
    // and -iv, so the comparison starts after it.
    sameAsCommand = sameAsCommand && sameBytes(stored, 16, commandCipher);

    std::filesystem::path copy;
    const Measured decrypted = measure([&] { return service.decryptVideoToTemp("bench"); });
    // measure drops the task's result, so the path of the copy is worked out again from the same
    // id.
    copy = services::OfflineFileNames::plainCopy(services::OfflineFileNames::plainDirectory(), "bench");
    ourDecrypt.push_back(decrypted.seconds);
    commandDecrypt.push_back(runCommand({"openssl", "enc", "-d", "-aes-256-cbc", "-K", hex(key), "-iv", hex(iv), "-in",
                                         commandCipher.string(), "-out", commandPlain.string()}));
    roundTrips = roundTrips && sameBytes(copy, 0, plain) && sameBytes(commandPlain, 0, plain);
    std::filesystem::remove(copy);
    std::filesystem::remove(commandPlain);

    // Worst case over all runs and both directions. The command runs in its own process, so its
    // memory is not counted.
    peakKb = std::max({peakKb, encrypted.peakGrowthKb, decrypted.peakGrowthKb});
    stallMs = std::max({stallMs, encrypted.stallMs, decrypted.stallMs});
  }

  std::printf("\n%zu MB, %d runs each, MB/s (x = over the openssl command)\n", kFileSize >> 20, kRuns);
  printThroughput("openssl enc -aes-256-cbc", commandEncrypt, commandEncrypt);
  printThroughput("offline store: stream -> encrypted file", ourEncrypt, commandEncrypt);
  printThroughput("openssl enc -d -aes-256-cbc", commandDecrypt, commandDecrypt);
  printThroughput("offline store: decryptVideoToTemp", ourDecrypt, commandDecrypt);
  std::printf("  peak resident memory growth: %.1f MB\n", static_cast<double>(peakKb) / 1024);
  std::printf("  longest main-loop stall: %.1f ms\n", stallMs);
  std::printf("  bytes after the IV equal the command's: %s\n", sameAsCommand ? "yes" : "NO");
  std::printf("  both decryptions give the original: %s\n", roundTrips ? "yes" : "NO");
  return sameAsCommand && roundTrips ? 0 : 1;
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
  // g_mkdtemp replaces the six X in place, so it needs a writable string, and `work` then holds
  // the real folder name.
  std::string work = (base / "offline-bench-XXXXXX").string();
  if (!g_mkdtemp(work.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // A home of its own: the store writes into the documents and cache folders.
  setenv("HOME", work.c_str(), 1);
  // GLib prefers these variables to HOME and remembers the folders once looked up, so they are set
  // before run asks for a path.
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
  const int status = quorlen::bench::run(work);
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return status;
}
