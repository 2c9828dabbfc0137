// A 500 MB file through StorageService::uploadWithProgress (signature request,
// then the streamed object-store PUT) against a bare libsoup streamed PUT of
// the same file, to the same local sink, in one run; and against the same
// PUT of the file mapped into memory, libsoup's floor.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "bench/media/bench_runs.h"
#include "platform/async/task.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"

namespace quorlen::bench {
namespace {

// Writes one large file, starts a local HTTP server on its own thread and uploads the file to it
// in three ways, timing each. The client side stays on the main thread: sendPut and serviceUpload
// start an asynchronous upload, then pump until a local flag is set. The server thread publishes
// its port once and counts body bytes in an atomic. The sink has to be listening before the
// settings are filled, since its port is part of the API's base URL. The medians of the service
// and the bare PUT decide the exit status.
constexpr std::uint64_t kFileSize = 500ull << 20;
constexpr int kRuns = 3;
// Highest accepted ratio of the service's median time to the bare PUT's; exactly this value still
// passes.
constexpr double kLimit = 1.2;

// Fills the file in 1 MiB blocks of 131072 eight-byte words, 500 blocks in all. kFileSize has to
// stay a multiple of 1 MiB: the loop writes whole blocks only, and barePut announces kFileSize as
// the body's length.
void writeFile(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block((1u << 20) / 8);
  // The xorshift state must not start at zero, because shifts and xors of zero give zero for ever.
  // It carries on from block to block, so the blocks differ.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t done = 0; done < kFileSize; done += 1u << 20) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
}

// A server on its own thread that answers the signature request and swallows
// PUT bodies without keeping them (it only counts the bytes).
class Sink {
 public:
  Sink() {
    // Started in the constructor's body, when the members declared after thread_ are initialised
    // too; run() uses them at once.
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // Port 0 means "not listening yet". The predicate also covers a notification sent before this
    // wait begins. Once it returns, port_ no longer changes, so baseUrl() reads it without the
    // lock.
    ready_.wait(lock, [this] { return port_ != 0; });
  }
  ~Sink() {
    g_main_context_invoke(
        context_,
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The server's callbacks use this object, so the thread has to end before the members go;
    // destroying a thread that is still joinable would also terminate the program.
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::uint64_t received() const { return received_.load(); }

 private:
  void run() {
    context_ = g_main_context_new();
    // The server attaches its sockets to the thread-default context when it starts to listen, so
    // the push comes before that. Otherwise its events would land in the main thread's context and
    // share the loop that drives the client.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    g_signal_connect(server, "request-started", G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer data) {
                       // Set as the request starts, before its body arrives; otherwise the server
                       // would gather the whole 500 MB in memory before calling the handler.
                       soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
                       g_signal_connect(message, "got-chunk",
                                        G_CALLBACK(+[](SoupServerMessage*, GBytes* chunk, gpointer self) {
                                          static_cast<Sink*>(self)->received_ += g_bytes_get_size(chunk);
                                        }),
                                        data);
                     }),
                     this);
    // The null path makes this the handler for every URL, so PUTs to /sink/... get 200 with an
    // empty JSON object. Only the signature path gets upload parameters, and these lead back to
    // this same server.
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
          auto* self = static_cast<Sink*>(data);
          std::string body = "{}";
          if (std::strcmp(path, "/cloudinary/signature") == 0) {
            nlohmann::json params = {{"provider", "s3"},
                                     {"uploadUrl", self->baseUrl() + "/sink/bench?X-Amz-Signature=bench"},
                                     {"publicUrl", self->baseUrl() + "/sink/bench"},
                                     {"public_id", "bench"}};
            body = params.dump();
          }
          soup_server_message_set_status(message, 200, nullptr);
          // The reply is copied because `body` is a local that ends with this handler.
          soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
        },
        this, nullptr);
    // Port 0 lets the system pick a free one, read back below; IPv4 loopback matches the address
    // in baseUrl().
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    {
      std::lock_guard lock(mutex_);
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    ready_.notify_all();
    g_main_loop_run(loop_);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int port_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Atomic because the server thread adds to it while received() may be called from another
  // thread.
  std::atomic<std::uint64_t> received_{0};
};

// Sends `message` and waits for its reply; the milliseconds since `start`.
double sendPut(SoupSession* session, SoupMessage* message, Clock::time_point start, const char* what) {
  // Lives on this stack frame and is set by the completion callback, which runs while pumpUntil
  // drives the main context.
  bool done = false;
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer flag) {
        GBytes* reply = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
        if (reply) g_bytes_unref(reply);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  pumpUntil([&] { return done; }, std::chrono::seconds(600));
  const double took = ms(Clock::now() - start);
  if (soup_message_get_status(message) != 200) std::fprintf(stderr, "%s failed\n", what);
  return took;
}

// The natural limit: one streamed PUT of the file with plain libsoup.
double barePut(SoupSession* session, const std::string& url, const std::filesystem::path& path) {
  // The clock starts before the file is opened, so opening counts here just as mapping does in
  // mappedPut.
  const auto start = Clock::now();
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
  SoupMessage* message = soup_message_new("PUT", url.c_str());
  // A known length makes libsoup send Content-Length instead of a chunked body.
  soup_message_set_request_body(message, "video/mp4", G_INPUT_STREAM(stream), static_cast<gssize>(kFileSize));
  const double took = sendPut(session, message, start, "bare PUT");
  g_object_unref(message);
  g_object_unref(stream);
  g_object_unref(file);
  return took;
}

// The floor of libsoup's own send path: the same PUT with the file mapped
// into memory, so no read waits on a worker.
double mappedPut(SoupSession* session, const std::string& url, const std::filesystem::path& path) {
  const auto start = Clock::now();
  GMappedFile* mapped = g_mapped_file_new(path.c_str(), FALSE, nullptr);
  // The bytes hold their own reference to the mapping, so the pages stay valid while the message
  // is sent.
  GBytes* bytes = g_mapped_file_get_bytes(mapped);
  SoupMessage* message = soup_message_new("PUT", url.c_str());
  soup_message_set_request_body_from_bytes(message, "video/mp4", bytes);
  const double took = sendPut(session, message, start, "mapped PUT");
  g_object_unref(message);
  g_bytes_unref(bytes);
  g_mapped_file_unref(mapped);
  return took;
}

// Times the whole service call, signature request included. The coroutine reports through pointers
// to this frame's locals, which it reaches while pumpUntil runs.
double serviceUpload(services::StorageService& storage, const std::filesystem::path& path) {
  const auto start = Clock::now();
  bool done = false;
  bool failed = false;
  double last = 0;
  // What the coroutine needs comes in as parameters, which are kept in its frame; captures would
  // live in the lambda object instead.
  auto run = [](services::StorageService* storage, std::filesystem::path path, bool* done, bool* failed,
                double* last) -> async::Task<void> {
    try {
      services::StorageService::Progress progress = [last](double fraction) { *last = fraction; };
      auto uploading = storage->uploadWithProgress(std::move(path), std::move(progress));
      co_await uploading;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "upload failed: %s\n", error.what());
      *failed = true;
    }
    *done = true;
  };
  async::Task<void> task = run(&storage, path, &done, &failed, &last);
  pumpUntil([&] { return done; }, std::chrono::seconds(600));
  // `last` holds the latest reported fraction, so a value below 1.0 means that the final progress
  // call did not come.
  if (failed || last < 1.0) std::fprintf(stderr, "the upload did not report its end (%.3f)\n", last);
  return ms(Clock::now() - start);
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  using namespace quorlen;
  // The optional argument chooses the folder, and with it the disk that the uploads read from.
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::current_path();
  const std::filesystem::path file = folder / "upload-bench.bin";
  bench::writeFile(file);

  bench::Sink sink;
  // Sends the API's requests to the sink, so the signature request and the PUT that follows both
  // stay on this machine.
  app::DotEnv::instance().reset({{"API_BASE_URL", sink.baseUrl()}});
  app::AppSettings::replace(app::AppSettings{});
  services::ApiService api;
  const std::filesystem::path preferencesFile = folder / "upload-bench-preferences.json";
  auto preferences = storage::PreferencesStore::open(preferencesFile);
  storage::MemorySecureStore secure;
  services::AuthService auth(api, *preferences, secure);
  services::StorageService storage(auth, api);
  SoupSession* session = soup_session_new();

  std::vector<double> bare;
  std::vector<double> service;
  std::vector<double> mapped;
  // Each side goes first in turn: the first upload after the file was
  // written shares the disk with its write-back.
  for (int i = 0; i < bench::kRuns; ++i) {
    for (int side = 0; side < 3; ++side) {
      // Rotates the order: run 0 goes bare, service, mapped; run 1 service, mapped, bare; run 2
      // mapped, bare, service. With three runs each side leads once.
      switch ((i + side) % 3) {
        case 0:
          bare.push_back(bench::barePut(session, sink.baseUrl() + "/sink/bare", file));
          break;
        case 1:
          service.push_back(bench::serviceUpload(storage, file));
          break;
        default:
          mapped.push_back(bench::mappedPut(session, sink.baseUrl() + "/sink/mapped", file));
          break;
      }
    }
  }
  std::printf("500 MB upload to a local sink, %d runs each (ms):\n", bench::kRuns);
  bench::printRow("bare libsoup streamed PUT", bare, bare);
  bench::printRow("StorageService::uploadWithProgress", service, bare);
  bench::printRow("bare libsoup PUT, file mapped", mapped, bare);
  bench::printRow("uploadWithProgress vs the mapped PUT", service, mapped);
  // For example, medians of 1150 ms and 1000 ms give 1.15 and pass, while 1250 ms gives 1.25 and
  // fails. The mapped PUT is printed for comparison and has no part in the verdict.
  const double ratio = bench::summarize(service).median / bench::summarize(bare).median;
  // Nine full uploads come to about 4500 MB; a clearly smaller figure means that some bodies did
  // not arrive whole.
  std::printf("sink received %.1f MB in all\n", static_cast<double>(sink.received()) / (1 << 20));
  std::printf("%s: x%.2f against a limit of x%.1f\n", ratio <= bench::kLimit ? "PASS" : "FAIL", ratio, bench::kLimit);

  g_object_unref(session);
  std::filesystem::remove(file);
  std::filesystem::remove(preferencesFile);
  return ratio <= bench::kLimit ? 0 : 1;
}
