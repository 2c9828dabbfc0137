#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <libsoup/soup.h>

#include "platform/async/clock.h"
#include "platform/async/glib_ptr.h"
#include "platform/http/error.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

namespace quorlen::http {

class MultipartStream;
class UploadStream;

// One request in flight on a SoupSession: send, read the body (into memory or
// a file), enforce the time limit, report progress, hand back the result.
//
// Every pending GIO operation holds a shared_ptr to its Exchange, so a late
// callback never touches freed memory. The awaiting side only holds the
// Exchange through an Awaiter: when the awaiting task is destroyed the
// Awaiter abandons the exchange (cancels it, and nothing resumes afterwards).
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  // Checks the request and starts it. Throws Error (InvalidRequest, File,
  // Cancelled) when it cannot start; nothing is sent then.
  static std::shared_ptr<Exchange> start(SoupSession* session, async::Clock& clock, Request request,
                                         std::optional<std::filesystem::path> downloadTarget);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
    Awaiter(Awaiter&& other) noexcept = default;
    Awaiter& operator=(Awaiter&&) = delete;
    ~Awaiter() {
      if (exchange_) exchange_->abandon();
    }
    bool await_ready() const noexcept { return exchange_->finished_; }
    void await_suspend(std::coroutine_handle<> h) { exchange_->waiter_ = h; }
    Response await_resume() { return exchange_->takeResult(); }

   private:
    std::shared_ptr<Exchange> exchange_;
  };

 private:
  using Holder = std::shared_ptr<Exchange>;

  Exchange(SoupSession* session, async::Clock& clock, Request request,
           std::optional<std::filesystem::path> downloadTarget);
  void begin();
  void buildMessage();
  void attachBody();
  gpointer hold() { return new Holder(shared_from_this()); }

  static void onSent(GObject* source, GAsyncResult* result, gpointer data);
  static void onFileCreated(GObject* source, GAsyncResult* result, gpointer data);
  static void onRead(GObject* source, GAsyncResult* result, gpointer data);
  static void onWritten(GObject* source, GAsyncResult* result, gpointer data);
  static void onFileClosed(GObject* source, GAsyncResult* result, gpointer data);
  static void onWroteBodyData(SoupMessage* message, guint chunk, gpointer data);
  static void onRestarted(SoupMessage* message, gpointer data);
  static gboolean onResume(gpointer data);

  void readReplyHead();
  void createFile();
  void readNext();
  void chunkDone(std::uint64_t size);
  void onTimeout();
  void onStallCheck();
  void armStallCheck(std::chrono::milliseconds delay);
  void moved();
  void onCallerCancelled();

  void succeed();
  void failWith(const GError* error);
  void failFile(const std::string& what, const GError* error);
  void fail(Error::Kind kind, const std::string& message);
  void complete();
  void abandon();
  void stopWatching();
  void removeTempFile();
  Response takeResult();

  glib::ObjectPtr<SoupSession> session_;
  async::Clock* clock_;
  glib::MainContextPtr context_;
  glib::ObjectPtr<GCancellable> cancellable_;
  Request request_;
  std::optional<std::filesystem::path> target_;

  glib::ObjectPtr<SoupMessage> message_;
  glib::BytesPtr requestBytes_;
  std::unique_ptr<MultipartStream> multipart_;
  std::unique_ptr<UploadStream> file_;
  gulong wroteHandler_ = 0;
  gulong restartedHandler_ = 0;
  async::Clock::TimerId timer_ = 0;
  async::Clock::TimerId stallTimer_ = 0;
  std::optional<std::chrono::milliseconds> stallLimit_;
  std::chrono::steady_clock::time_point lastMoved_;
  unsigned long callerHandler_ = 0;

  std::uint64_t uploadSent_ = 0;
  std::uint64_t uploadTotal_ = 0;

  glib::ObjectPtr<GInputStream> replyStream_;
  glib::BytesPtr chunk_;
  glib::ObjectPtr<GOutputStream> fileStream_;
  std::filesystem::path tempPath_;
  bool toFile_ = false;
  int status_ = 0;
  std::string reason_;
  Headers headers_;
  std::string body_;
  std::uint64_t received_ = 0;
  std::int64_t announced_ = -1;

  bool timedOut_ = false;
  bool callerCancelled_ = false;
  bool finished_ = false;
  bool abandoned_ = false;
  std::optional<Response> response_;
  std::exception_ptr error_;
  std::coroutine_handle<> waiter_;
  glib::SourcePtr resumeSource_;
};

}  // namespace quorlen::http
