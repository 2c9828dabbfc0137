// Resident memory while a batch of large files uploads.
#include <glib.h>
#include <libsoup/soup.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "app/creation/batch_upload_queue.h"
#include "bench/media/bench_runs.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"

namespace quorlen::bench {
namespace {

// Signs in to an in-process test backend, queues three large files and runs the app's batch upload
// queue until it is done. The backend's signature handler links the two servers: each reply hands
// out an upload URL that points at the DiscardingStore, which counts the bytes on its own thread.
// Peak resident memory is reset just before the upload and read just after it, so sign-in and
// set-up stay out of the growth. The exit code is 0 only when the run finished, the batch was
// committed, each file completed and the growth stayed under the limit; a failed set-up gives 2.
constexpr std::uint64_t kFileSize = 300ull << 20;
constexpr int kFiles = 3;
// Far below the 300 MB of a single file, so a run that holds even one whole file in memory fails.
constexpr double kLimitMb = 32.0;

// A line reads like "VmRSS:     1234 kB": strtol skips the blanks after the field name and stops
// at the unit, giving 1234. The name must include its colon, as parsing starts right after it. A
// missing field gives -1.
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
  // On Linux, writing 5 sets VmHWM back to the current resident size. The stream is a temporary,
  // so it is flushed and closed by the end of this statement, before the status is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusKb("VmRSS:");
}

// An object store that counts and drops every byte it is sent, on a thread
// and main context of its own, so the measured process keeps none of it.
class DiscardingStore {
 public:
  // The thread starts in the body, not in an initialiser, because thread_ is declared before the
  // mutex, the condition and the port that run() uses. Waiting for a non-zero port means baseUrl()
  // is usable as soon as the constructor returns.
  DiscardingStore() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return port_ != 0; });
  }
  ~DiscardingStore() {
    // The quit is posted to the store's own context, so it runs inside the loop. The constructor
    // may return before g_main_loop_run starts, and a direct quit at that moment would be lost,
    // leaving join() waiting forever.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle,
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(idle, context_);
    // The context holds its own reference to the source after the attach, so this one can go.
    g_source_unref(idle);
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Read from the measuring thread while the store's thread adds to it, hence the atomic.
  std::uint64_t received() const { return received_; }

 private:
  void run() {
    context_ = g_main_context_new();
    // Has to come before the server listens: libsoup serves requests on the context that is the
    // thread's default at that time, and this thread's loop runs this one.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    g_signal_connect(server, "request-started", G_CALLBACK(&DiscardingStore::onStarted), this);
    // A null path makes this the handler for every path, so any signed URL is accepted. It runs
    // once the request body has been read.
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, "{}", 2);
        },
        nullptr, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, which is read back below. A failure ends the
    // whole process, since the constructor would otherwise wait for a port that never comes.
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::fprintf(stderr, "sink cannot listen: %s\n", error->message);
      std::exit(2);
    }
    GSList* uris = soup_server_get_uris(server);
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex the constructor waits with, so the wake-up cannot be missed. context_
      // and loop_ are assigned earlier and so are visible to the other thread, including the
      // destructor, once it has seen the port.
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

  static void onStarted(SoupServer*, SoupServerMessage* message, gpointer self) {
    // This signal comes before the body is read, so accumulation is off from the first chunk. Left
    // on, libsoup would gather each 300 MB body in this process and the store itself would break
    // the memory limit.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    g_signal_connect(message, "got-chunk", G_CALLBACK(&DiscardingStore::onChunk), self);
  }
  static void onChunk(SoupServerMessage*, GBytes* chunk, gpointer self) {
    static_cast<DiscardingStore*>(self)->received_ += g_bytes_get_size(chunk);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int port_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::atomic<std::uint64_t> received_{0};
};

int runBench(const std::filesystem::path& work) {
  test::TestBackend backend;
  test::installSampleData(backend);
  DiscardingStore store;
  std::atomic<int> signed_{0};
  backend.onHandler("GET", "/cloudinary/signature", [&](const test::RecordedRequest&) {
    // The counter gives each request a key of its own, starting at batch-bench-1.mp4, so no two
    // files share an upload URL.
    const std::string key = "batch-bench-" + std::to_string(++signed_) + ".mp4";
    const std::string publicUrl = store.baseUrl() + "/bucket/" + key;
    return test::Reply::json(200, nlohmann::ordered_json{{"provider", "s3"},
                                                         {"uploadUrl", publicUrl + "?X-Amz-Signature=bench"},
                                                         {"publicUrl", publicUrl},
                                                         {"public_id", key}});
  });
  backend.on("POST", "/api/b2b/videos/batch-commit", test::Reply::json(201, nlohmann::ordered_json::object()));
  app::DotEnv::instance().reset({{"API_BASE_URL", backend.baseUrl()}});

  const auto folder = work / "batch-bench";
  std::filesystem::create_directories(folder);
  services::ApiService api;
  auto preferences = storage::PreferencesStore::open(folder / "preferences.json");
  storage::MemorySecureStore secure(async::Clock::system());
  services::AuthService auth(api, *preferences, secure, async::Clock::system());
  auto login = auth.login("carla@acme.demo", "demo1234");
  // done() says only that the task ended, not that the login worked, so the session is checked as
  // well.
  if (!pumpUntil([&] { return login.done(); }) || !auth.isAuthenticated()) {
    std::fprintf(stderr, "sign-in failed\n");
    return 2;
  }
  auto storageService = std::make_shared<services::StorageService>(auth, api);
  auto videoService = std::make_shared<services::VideoService>(auth, api);

  std::vector<app::BatchUploadQueue::ItemPtr> items;
  for (int i = 0; i < kFiles; ++i) {
    // The file is first created empty, and its stream closed by the inner braces, because
    // resize_file needs an existing path. It then grows to 300 << 20 = 314 572 800 bytes, the size
    // the item is given.
    const auto path = folder / ("treinamento-" + std::to_string(i) + ".mp4");
    { std::ofstream(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path, kFileSize);  // sparse: no disk space, no page cache to fill
    items.push_back(std::make_shared<app::BatchUploadItem>("item_" + std::to_string(i), path, kFileSize,
                                                           "Treinamento " + std::to_string(i), std::nullopt,
                                                           std::vector<std::string>{}));
  }
  auto queue = std::make_shared<app::BatchUploadQueue>(storageService, videoService);
  queue->addItems(items);

  // Taken after the services, the session and the items exist, so what they occupy belongs to the
  // baseline.
  const long baseKb = resetPeakKb();
  const auto started = Clock::now();
  auto run = queue->startBatchUpload(std::nullopt, {}, false);
  // A run that exceeds 15 minutes still prints its figures, marked NOT DONE, and then fails
  // through the exit code.
  const bool finished = pumpUntil([&] { return run.done(); }, std::chrono::seconds(900));
  const double seconds = ms(Clock::now() - started) / 1000.0;
  // The high-water mark, not the current size, so a short spike counts even when its memory has
  // been given back.
  const long peakKb = statusKb("VmHWM:");
  std::filesystem::remove_all(folder);

  // Both figures are in kB: a peak 20 480 kB above the baseline gives 20.0 MB.
  const double growthMb = (peakKb - baseKb) / 1024.0;
  std::printf("batch of %d x %llu MB: %s in %.1f s, %llu MB received, committed: %s\n", kFiles,
              static_cast<unsigned long long>(kFileSize >> 20), finished ? "done" : "NOT DONE", seconds,
              static_cast<unsigned long long>(store.received() >> 20), queue->isCommitted() ? "yes" : "no");
  std::printf("  resident memory growth %.1f MB (limit %.0f MB): %s\n", growthMb, kLimitMb,
              growthMb < kLimitMb ? "ok" : "TOO MUCH");
  app::DotEnv::instance().reset({});
  return finished && queue->isCommitted() && queue->completedCount() == kFiles && growthMb < kLimitMb ? 0 : 1;
}

}  // namespace
}  // namespace quorlen::bench

int main(int argc, char** argv) {
  const std::filesystem::path work = argc > 1 ? argv[1] : std::filesystem::current_path();
  return quorlen::bench::runBench(work);
}
