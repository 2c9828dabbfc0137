/*
 * Carries one HTTP request from checked input to a Response or an exception, as a chain of
 * asynchronous GIO and libsoup callbacks. After the send, the reply head decides whether the body
 * collects in memory or goes to a temporary file, and a read loop runs until the stream ends. Each
 * pending operation owns a reference to the exchange, while timers and the caller's cancellation
 * hold weak ones. Those watchers only set a flag and cancel; the pending operation then fails and
 * the flag decides which error is reported. Success and failure both end in complete(), which
 * schedules the waiting coroutine.
 */
#include "platform/http/exchange.h"

#include <glib/gstdio.h>

#include "platform/async/error_hook.h"
#include "platform/http/error.h"
#include "platform/http/multipart_stream.h"
#include "platform/http/upload_stream.h"

namespace quorlen::http {

namespace {

// Upper bound for one read, 65536 bytes; a read may return fewer, and only zero bytes mean the
// end.
constexpr gsize kChunkSize = 64 * 1024;

// RFC 9110 token characters: what a method or a header name may hold.
bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A value with a line break would let one header smuggle in others.
bool isHeaderValue(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // stop before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Takes back the reference that hold() gave to an asynchronous call. Each finish callback must do
// this exactly once: skipping it leaks the exchange, and doing it twice deletes the holder twice.
std::shared_ptr<Exchange> take(gpointer data) {
  auto* holder = static_cast<std::shared_ptr<Exchange>*>(data);
  std::shared_ptr<Exchange> self = std::move(*holder);
  delete holder;
  return self;
}

std::string randomSuffix() {
  // Eight hex digits and the closing NUL.
  char buf[9];
  g_snprintf(buf, sizeof buf, "%08x", g_random_int());
  return buf;
}

}  // namespace

// References the starting thread's default context, so complete() can resume the waiter on the
// loop where the request began. The clock is only pointed to and has to outlive the exchange.
Exchange::Exchange(SoupSession* session, async::Clock& clock, Request request,
                   std::optional<std::filesystem::path> downloadTarget)
    : session_(glib::ObjectPtr<SoupSession>::ref(session)),
      clock_(&clock),
      context_(glib::MainContextPtr::adopt(g_main_context_ref_thread_default())),
      cancellable_(glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new())),
      request_(std::move(request)),
      target_(std::move(downloadTarget)) {}

// Also runs when begin() throws, so any member may still be unset. Watchers go first, because
// stopWatching() needs the message to disconnect its signal handlers.
Exchange::~Exchange() {
  stopWatching();
  resumeSource_.reset();
  chunk_.reset();
  replyStream_.reset();
  fileStream_.reset();
  removeTempFile();
  // The message still refers to the upload streams: it goes first.
  message_.reset();
  multipart_.reset();
  file_.reset();
}

std::shared_ptr<Exchange> Exchange::start(SoupSession* session, async::Clock& clock, Request request,
                                          std::optional<std::filesystem::path> downloadTarget) {
  // begin() is separate from the constructor because weak_from_this() and shared_from_this() work
  // only once a shared_ptr owns the object. What begin() throws leaves through here, before there
  // is anything to await.
  std::shared_ptr<Exchange> self(new Exchange(session, clock, std::move(request), std::move(downloadTarget)));
  self->begin();
  return self;
}

// Checks the whole request and builds the message without sending anything, so bad input ends as
// InvalidRequest. Works on a copy of the headers and leaves those in request_ as the caller gave
// them.
void Exchange::buildMessage() {
  if (!isToken(request_.method)) throw Error(Error::Kind::InvalidRequest, "Invalid HTTP method");

  // The URL is not quoted in messages: its query may hold credentials.
  auto uri =
      glib::UriPtr::adopt(g_uri_parse(request_.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
  if (!uri) throw Error(Error::Kind::InvalidRequest, "Invalid URL");
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (!scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0) || !host ||
      !*host) {
    throw Error(Error::Kind::InvalidRequest, "Invalid URL: only http and https URLs with a host can be requested");
  }
  message_ = glib::ObjectPtr<SoupMessage>::adopt(soup_message_new_from_uri(request_.method.c_str(), uri.get()));

  Headers headers = request_.headers;
  glib::BytesPtr bytes;
  if (auto* raw = std::get_if<Request::RawBody>(&request_.body)) {
    if (!raw->contentType.empty()) setHeader(headers, "Content-Type", raw->contentType);
    // g_bytes_new copies the data, so the body no longer depends on the request's buffer.
    bytes = glib::BytesPtr::adopt(g_bytes_new(raw->bytes.data(), raw->bytes.size()));
  } else if (auto* json = std::get_if<nlohmann::ordered_json>(&request_.body)) {
    std::string text;
    try {
      text = json->dump();
    } catch (const nlohmann::json::exception&) {
      throw Error(Error::Kind::InvalidRequest, "The JSON body holds text that is not valid UTF-8");
    }
    // A Content-Type given by the caller wins here, unlike in the raw and file cases, where a
    // non-empty contentType is set over the headers.
    if (!findHeader(headers, "Content-Type")) headers.emplace_back("Content-Type", "application/json");
    bytes = glib::BytesPtr::adopt(g_bytes_new(text.data(), text.size()));
  } else if (auto* multipart = std::get_if<MultipartBody>(&request_.body)) {
    multipart_ = std::make_unique<MultipartStream>(*multipart);
    // Set whatever the caller gave, since a multipart type names the boundary that the body is
    // written with.
    setHeader(headers, "Content-Type", multipart_->contentType());
  } else if (auto* file = std::get_if<Request::FileBody>(&request_.body)) {
    file_ = std::make_unique<UploadStream>();
    file_->addFile(file->path);
    if (!file->contentType.empty()) setHeader(headers, "Content-Type", file->contentType);
  }

  SoupMessageHeaders* out = soup_message_get_request_headers(message_.get());
  for (const auto& [name, value] : headers) {
    if (!isToken(name) || !isHeaderValue(value)) {
      // A malformed name appears as "?" and the value is left out, so neither control characters
      // nor header contents reach the error text.
      throw Error(Error::Kind::InvalidRequest, "Invalid header \"" + std::string(isToken(name) ? name : "?") + "\"");
    }
    // Appending keeps repeated names: two entries with the same name both go out, in the caller's
    // order.
    soup_message_headers_append(out, name.c_str(), value.c_str());
  }

  // Kept for the life of the exchange, because attachBody() needs the same bytes again if libsoup
  // restarts the message.
  requestBytes_ = std::move(bytes);
  if (requestBytes_) {
    uploadTotal_ = g_bytes_get_size(requestBytes_.get());
  } else if (multipart_) {
    uploadTotal_ = multipart_->contentLength();
  } else if (file_) {
    uploadTotal_ = file_->length();
  }
  attachBody();
}

// Gives the message whichever body buildMessage() prepared, and does nothing for a request without
// one. Runs once at the start and again on every restart that keeps the body.
void Exchange::attachBody() {
  // The content type is already in place among the headers; passing it here
  // would move it to the end.
  if (requestBytes_) {
    soup_message_set_request_body_from_bytes(message_.get(), nullptr, requestBytes_.get());
  } else if (multipart_) {
    soup_message_set_request_body(message_.get(), nullptr, multipart_->stream(),
                                  static_cast<gssize>(multipart_->contentLength()));
  } else if (file_) {
    soup_message_set_request_body(message_.get(), nullptr, file_->stream(), static_cast<gssize>(file_->length()));
  }
}

// libsoup sends a message again (a kept-alive connection the server had
// closed, a 307 or 308 redirect) with the body stream it already read, which
// would go out empty under the old Content-Length: the body is set anew.
void Exchange::onRestarted(SoupMessage* message, gpointer data) {
  auto* self = static_cast<Exchange*>(data);
  // A redirect that turned the request into a GET has dropped the body.
  if (g_strcmp0(soup_message_get_method(message), self->request_.method.c_str()) != 0) return;
  if (!self->requestBytes_ && !self->multipart_ && !self->file_) return;
  // The streams must be back at their start before attachBody() hands them over again, or the
  // resend would begin where the last attempt stopped.
  if (self->multipart_) self->multipart_->rewind();
  if (self->file_) self->file_->rewind();
  // Progress starts over with the resend, so a caller can see the sent count fall back.
  self->uploadSent_ = 0;
  self->attachBody();
}

// Checks for an earlier cancellation, builds the message, sets up the watchers and sends last, so
// the limits are in place before any I/O starts.
void Exchange::begin() {
  if (request_.cancellation && request_.cancellation->cancelled()) {
    throw Error(Error::Kind::Cancelled, "Request cancelled");
  }
  buildMessage();

  // Picks the limits. A plain request with none set gets the default timeout; a download with none
  // set gets the default stall limit instead; a download with its own timeout gets no default
  // stall limit. A stall limit set by the caller applies in every case.
  const bool transfer = request_.transfer || target_ || multipart_ || file_;
  if (!request_.timeout && !transfer) request_.timeout = Request::kDefaultTimeout;
  stallLimit_ = request_.stallLimit;
  // A transfer with a time limit of its own keeps that limit alone.
  if (!stallLimit_ && transfer && !request_.timeout) stallLimit_ = Request::kDefaultStallLimit;

  restartedHandler_ = g_signal_connect(message_.get(), "restarted", G_CALLBACK(&Exchange::onRestarted), this);
  if ((request_.onUploadProgress || stallLimit_) && uploadTotal_ > 0) {
    wroteHandler_ = g_signal_connect(message_.get(), "wrote-body-data", G_CALLBACK(&Exchange::onWroteBodyData), this);
  }
  if (request_.timeout) {
    // A weak reference, so a waiting timer does not keep a finished exchange alive.
    std::weak_ptr<Exchange> weak = weak_from_this();
    timer_ = clock_->schedule(*request_.timeout, [weak] {
      if (auto self = weak.lock()) self->onTimeout();
    });
  }
  if (stallLimit_) {
    // The stall limit counts from here, so the time spent connecting and waiting for the reply
    // head is part of it.
    lastMoved_ = clock_->now();
    armStallCheck(*stallLimit_);
  }
  if (request_.cancellation) {
    std::weak_ptr<Exchange> weak = weak_from_this();
    callerHandler_ = request_.cancellation->onCancel([weak] {
      if (auto self = weak.lock()) self->onCallerCancelled();
    });
  }
  // hold() passes a strong reference as user data; it keeps the exchange alive until onSent()
  // takes it back, even if the awaiter goes away first.
  soup_session_send_async(session_.get(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(), &Exchange::onSent,
                          hold());
}

// Records the reason before cancelling, so that failWith() reports Timeout and not Cancelled. The
// first reason to arrive wins: a timeout after the caller's cancel changes nothing.
void Exchange::onTimeout() {
  timer_ = 0;
  if (finished_ || callerCancelled_) return;
  timedOut_ = true;
  g_cancellable_cancel(cancellable_.get());
}

// One timer per limit, not one per chunk: when it fires early because bytes
// moved meanwhile, it waits out the rest from the last movement.
void Exchange::armStallCheck(std::chrono::milliseconds delay) {
  std::weak_ptr<Exchange> weak = weak_from_this();
  stallTimer_ = clock_->schedule(delay, [weak] {
    if (auto self = weak.lock()) self->onStallCheck();
  });
}

// With a limit of 30 s and the last movement at 20 s, the check at 30 s finds 10 s idle and waits
// another 20 s. If nothing has moved by 50 s, the request ends as a timeout.
void Exchange::onStallCheck() {
  stallTimer_ = 0;
  if (finished_ || callerCancelled_ || timedOut_) return;
  const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now() - lastMoved_);
  if (idle < *stallLimit_) return armStallCheck(*stallLimit_ - idle);
  timedOut_ = true;
  g_cancellable_cancel(cancellable_.get());
}

void Exchange::moved() {
  if (stallLimit_) lastMoved_ = clock_->now();
}

// Mirrors onTimeout(): the flag is set first, then the pending operation is cancelled, and its
// callback reports the failure.
void Exchange::onCallerCancelled() {
  if (finished_ || timedOut_) return;
  callerCancelled_ = true;
  g_cancellable_cancel(cancellable_.get());
}

void Exchange::onWroteBodyData(SoupMessage*, guint chunk, gpointer data) {
  auto* self = static_cast<Exchange*>(data);
  if (self->finished_ || self->abandoned_) return;
  Holder keep = self->shared_from_this();  // the callback may drop the awaiting task
  // Capped at the total, so progress never passes 100 percent: with 90 of 100 sent, a chunk of 20
  // gives 100.
  self->uploadSent_ = std::min(self->uploadSent_ + chunk, self->uploadTotal_);
  self->moved();
  if (!self->request_.onUploadProgress) return;
  async::guardCallback("upload progress",
                       [self] { self->request_.onUploadProgress(self->uploadSent_, self->uploadTotal_); });
}

// Runs even after abandon(), since the pending send still owns the exchange. The stream is stored
// before the abandoned check so that fail() can drop it.
void Exchange::onSent(GObject* source, GAsyncResult* result, gpointer data) {
  Holder self = take(data);
  glib::ErrorPtr error;
  auto stream =
      glib::ObjectPtr<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
  if (!stream) return self->failWith(error.get());
  self->replyStream_ = std::move(stream);
  if (self->abandoned_) return self->fail(Error::Kind::Cancelled, "Request cancelled");
  self->moved();
  self->readReplyHead();
}

// Copies status, reason and headers, then chooses where the body goes: a 2xx reply to a download
// goes to a file, anything else to memory.
void Exchange::readReplyHead() {
  status_ = static_cast<int>(soup_message_get_status(message_.get()));
  if (const char* reason = soup_message_get_reason_phrase(message_.get())) reason_ = reason;
  SoupMessageHeaders* in = soup_message_get_response_headers(message_.get());
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, in);
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) headers_.emplace_back(name, value);

  // A compressed body is decoded on the way in, so its Content-Length is not
  // the size we will count.
  const char* encoding = soup_message_headers_get_one(in, "Content-Encoding");
  // announced_ is set only when it will match the bytes counted in received_; chunked and
  // compressed replies leave it untouched.
  if (soup_message_headers_get_encoding(in) == SOUP_ENCODING_CONTENT_LENGTH &&
      (!encoding || g_ascii_strcasecmp(encoding, "identity") == 0)) {
    announced_ = soup_message_headers_get_content_length(in);
  }

  toFile_ = target_ && status_ >= 200 && status_ < 300;
  // Refuses early on the announced size: 5000 bytes against a limit of 1000 fails before any body
  // is read. onRead() catches replies that announce no size. Replies written to a file have no
  // size limit.
  if (!toFile_ && announced_ > 0 && static_cast<std::uint64_t>(announced_) > request_.maxReplySize) {
    return fail(Error::Kind::TooLarge,
                "Reply larger than the limit of " + std::to_string(request_.maxReplySize) + " bytes");
  }
  if (toFile_) return createFile();
  readNext();
}

void Exchange::createFile() {
  const auto& target = *target_;
  // Same folder as the target, so the final rename stays within one directory. For "report.pdf"
  // and a random value of 42 the name is ".report.pdf.part-0000002a".
  tempPath_ = target.parent_path() / ("." + target.filename().string() + ".part-" + randomSuffix());
  auto file = glib::ObjectPtr<GFile>::adopt(g_file_new_for_path(tempPath_.c_str()));
  // Creation fails if the name already exists, so another download's file is never overwritten.
  // The private flag limits access to the current user.
  g_file_create_async(file.get(), G_FILE_CREATE_PRIVATE, G_PRIORITY_DEFAULT, cancellable_.get(),
                      &Exchange::onFileCreated, hold());
}

void Exchange::onFileCreated(GObject* source, GAsyncResult* result, gpointer data) {
  Holder self = take(data);
  glib::ErrorPtr error;
  GFileOutputStream* stream = g_file_create_finish(G_FILE(source), result, error.out());
  if (!stream) {
    self->tempPath_.clear();  // not ours: creation failed
    return self->failFile("Cannot create a file beside " + self->target_->string(), error.get());
  }
  self->fileStream_ = glib::ObjectPtr<GOutputStream>::adopt(G_OUTPUT_STREAM(stream));
  if (self->abandoned_) return self->fail(Error::Kind::Cancelled, "Request cancelled");
  self->readNext();
}

// Asks for one chunk at a time. The next read starts only from chunkDone(), after the previous
// chunk is stored, so a slow disk holds back the network and at most one chunk waits for writing.
void Exchange::readNext() {
  g_input_stream_read_bytes_async(replyStream_.get(), kChunkSize, G_PRIORITY_DEFAULT, cancellable_.get(),
                                  &Exchange::onRead, hold());
}

void Exchange::onRead(GObject* source, GAsyncResult* result, gpointer data) {
  Holder self = take(data);
  glib::ErrorPtr error;
  auto bytes = glib::BytesPtr::adopt(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out()));
  if (!bytes) return self->failWith(error.get());
  if (self->abandoned_) return self->fail(Error::Kind::Cancelled, "Request cancelled");
  const gsize size = g_bytes_get_size(bytes.get());
  if (size == 0) {
    if (self->fileStream_) {
      // Closing can still report a write error, so the rename waits for onFileClosed().
      g_output_stream_close_async(self->fileStream_.get(), G_PRIORITY_DEFAULT, self->cancellable_.get(),
                                  &Exchange::onFileClosed, self->hold());
      return;
    }
    return self->succeed();
  }
  if (self->fileStream_) {
    // The pointer stays valid after the move below, which transfers the reference and not the
    // bytes.
    const void* data = g_bytes_get_data(bytes.get(), nullptr);
    // The chunk must outlive the write.
    self->chunk_ = std::move(bytes);
    g_output_stream_write_all_async(self->fileStream_.get(), data, size, G_PRIORITY_DEFAULT, self->cancellable_.get(),
                                    &Exchange::onWritten, self->hold());
    return;
  }
  // Checked before appending, so body_ never grows past the limit. With a limit of 100000, a first
  // chunk of 65536 fits and a second of the same size fails.
  if (self->body_.size() + size > self->request_.maxReplySize) {
    return self->fail(Error::Kind::TooLarge,
                      "Reply larger than the limit of " + std::to_string(self->request_.maxReplySize) + " bytes");
  }
  self->body_.append(static_cast<const char*>(g_bytes_get_data(bytes.get(), nullptr)), size);
  bytes.reset();
  self->chunkDone(size);
}

void Exchange::onWritten(GObject* source, GAsyncResult* result, gpointer data) {
  Holder self = take(data);
  glib::ErrorPtr error;
  gsize written = 0;
  // The write is over whether it worked or not, so the chunk can go before the result is looked
  // at.
  self->chunk_.reset();
  if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, &written, error.out())) {
    // A cancelled write goes through failWith(), which knows whether a time limit or the caller
    // was behind it; other errors are about the file.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return self->failWith(error.get());
    return self->failFile("Cannot write " + self->target_->string(), error.get());
  }
  if (self->abandoned_) return self->fail(Error::Kind::Cancelled, "Request cancelled");
  self->chunkDone(written);
}

// Common end of a chunk for both destinations: counts it, resets the stall clock, reports progress
// and asks for the next one.
void Exchange::chunkDone(std::uint64_t size) {
  received_ += size;
  moved();
  if (request_.onDownloadProgress) {
    async::guardCallback("download progress", [this] { request_.onDownloadProgress(received_, announced_); });
    // The callback may have dropped the awaiting task.
    if (abandoned_) return fail(Error::Kind::Cancelled, "Request cancelled");
  }
  readNext();
}

void Exchange::onFileClosed(GObject* source, GAsyncResult* result, gpointer data) {
  Holder self = take(data);
  glib::ErrorPtr error;
  if (!g_output_stream_close_finish(G_OUTPUT_STREAM(source), result, error.out())) {
    return self->failFile("Cannot write " + self->target_->string(), error.get());
  }
  if (self->abandoned_) return self->fail(Error::Kind::Cancelled, "Request cancelled");
  std::error_code ec;
  // Replaces the target only now that the file is complete and closed; until this line an existing
  // target is untouched.
  std::filesystem::rename(self->tempPath_, *self->target_, ec);
  if (ec) return self->fail(Error::Kind::File, "Cannot write " + self->target_->string() + ": " + ec.message());
  // Nothing is left under the temporary name, and an empty path tells removeTempFile() so.
  self->tempPath_.clear();
  self->succeed();
}

// Moves the collected parts into the Response, so it can run only once. After a download to a
// file, body_ is empty.
void Exchange::succeed() {
  response_.emplace(status_, std::move(reason_), std::move(headers_), std::move(body_));
  complete();
}

// Order matters: an unreadable upload file or a cancel of our own reaches libsoup as a general I/O
// error, so the recorded causes are checked before the GError. The GError must not be null, as the
// last case reads its message.
void Exchange::failWith(const GError* error) {
  if (multipart_ && multipart_->failed()) return fail(Error::Kind::File, multipart_->failure());
  if (file_ && file_->failed()) return fail(Error::Kind::File, file_->failure());
  // Our own cancel may surface as any I/O error, depending on where it hit.
  if (timedOut_) return fail(Error::Kind::Timeout, timeoutText());
  if (callerCancelled_ || abandoned_ || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return fail(Error::Kind::Cancelled, "Request cancelled");
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return fail(Error::Kind::Timeout, timeoutText());
  fail(Error::Kind::Network, error->message);
}

void Exchange::failFile(const std::string& what, const GError* error) {
  fail(Error::Kind::File, what + ": " + error->message);
}

// Called from finish callbacks or steps they lead to, when no other operation of this exchange is
// pending, so both streams can be dropped here. The error is stored first, for takeResult() to
// rethrow.
void Exchange::fail(Error::Kind kind, const std::string& message) {
  error_ = std::make_exception_ptr(Error(kind, message));
  // Stops libsoup reading the rest of the body before the stream is dropped.
  g_cancellable_cancel(cancellable_.get());
  replyStream_.reset();
  fileStream_.reset();
  removeTempFile();
  complete();
}

void Exchange::complete() {
  // Set before anything else, so a timer or cancellation that still fires finds the exchange
  // finished and does nothing.
  finished_ = true;
  stopWatching();
  if (abandoned_ || !waiter_) return;
  // Resume from a fresh main-loop dispatch, not from inside libsoup's
  // callback: the continuation may well destroy the client.
  resumeSource_ = glib::SourcePtr::adopt(g_idle_source_new());
  // Idle sources start at a lower priority; at the default one, a busy loop does not put off the
  // resume behind other I/O.
  g_source_set_priority(resumeSource_.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(resumeSource_.get(), &Exchange::onResume, this, nullptr);
  g_source_attach(resumeSource_.get(), context_.get());
}

// The waiter is emptied before resuming, so it is resumed at most once, and self must not be
// touched after that.
gboolean Exchange::onResume(gpointer data) {
  auto* self = static_cast<Exchange*>(data);
  self->resumeSource_.reset();
  // The resumed task may destroy the Awaiter and with it this Exchange.
  std::exchange(self->waiter_, {}).resume();
  return G_SOURCE_REMOVE;
}

// For an awaiter that goes away: the coroutine handle is dropped because its frame may be gone. An
// unfinished operation is cancelled, and its callback still runs, cleans up through fail() and
// ends in complete() without resuming anyone.
void Exchange::abandon() {
  abandoned_ = true;
  waiter_ = {};
  resumeSource_.reset();
  if (!finished_) {
    stopWatching();
    g_cancellable_cancel(cancellable_.get());
  }
}

// Each id is zeroed as it is used, so complete(), abandon() and the destructor can all call this
// in turn. Needs message_ while a signal handler is connected.
void Exchange::stopWatching() {
  if (timer_) clock_->cancel(std::exchange(timer_, 0));
  if (stallTimer_) clock_->cancel(std::exchange(stallTimer_, 0));
  if (callerHandler_) request_.cancellation->disconnect(std::exchange(callerHandler_, 0));
  if (wroteHandler_) g_signal_handler_disconnect(message_.get(), std::exchange(wroteHandler_, 0));
  if (restartedHandler_) g_signal_handler_disconnect(message_.get(), std::exchange(restartedHandler_, 0));
}

// An empty path means there is no file of ours to delete: none was created, or it has already been
// renamed or removed.
void Exchange::removeTempFile() {
  if (tempPath_.empty()) return;
  g_unlink(tempPath_.c_str());
  tempPath_.clear();
}

// Valid only after complete(), when either error_ or response_ is set. The Response is moved out,
// so a second call would not get it again.
Response Exchange::takeResult() {
  if (error_) std::rethrow_exception(error_);
  return std::move(*response_);
}

}  // namespace quorlen::http
