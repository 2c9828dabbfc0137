#include "tests/backend/test_backend.h"

#include "tests/backend/raw_path_converter.h"

#include <algorithm>
#include <stdexcept>

namespace quorlen::test {

namespace {

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::string unescape(const std::string& text) {
  gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
  if (!decoded) return text;
  std::string out(decoded);
  g_free(decoded);
  return out;
}

}  // namespace

TestBackend::TestBackend(std::uint16_t port) {
  thread_ = std::thread([this, port] { run(port); });
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return started_; });
  if (!startError_.empty()) {
    lock.unlock();
    thread_.join();
    throw std::runtime_error(startError_);
  }
}

TestBackend::~TestBackend() {
  // The thread frees its context as it ends, which the idle below can make
  // happen before g_source_unref returns; g_source_unref then locks a freed
  // context and may wait for ever. The context lives until the thread is gone.
  GMainContext* context = g_main_context_ref(context_);
  // An idle only runs once the loop runs, so the quit cannot be lost.
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      +[](gpointer data) -> gboolean {
        static_cast<TestBackend*>(data)->shutdownOnThread();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(idle, context);
  g_source_unref(idle);
  thread_.join();
  g_main_context_unref(context);
}

void TestBackend::run(std::uint16_t port) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  server_ = soup_server_new("server-header", "quorlen-test-backend", nullptr);
  soup_server_add_handler(server_, nullptr, &TestBackend::handle, this, nullptr);
  g_signal_connect(server_, "request-aborted", G_CALLBACK(&TestBackend::onAborted), this);

  // Connections are accepted here and handed to SoupServer through the
  // converter that keeps the request path as sent (see RawPathConverter).
  service_ = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, port);
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (listening) {
    g_signal_connect(service_, "incoming", G_CALLBACK(&TestBackend::onIncoming), this);
    g_socket_service_start(service_);
  }
  {
    std::lock_guard lock(mutex_);
    if (listening) {
      port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
      g_object_unref(effective);
    } else {
      startError_ = "Test backend cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error->message;
      g_error_free(error);
    }
    started_ = true;
  }
  ready_.notify_all();

  if (listening) g_main_loop_run(loop_);

  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
  soup_server_disconnect(server_);
  g_object_unref(server_);
  // Lets closed connections and finished messages free themselves.
  for (int i = 0; i < 1000 && g_main_context_iteration(context_, FALSE); ++i) {
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void TestBackend::shutdownOnThread() {
  for (auto& held : held_) {
    if (held.timer) {
      g_source_destroy(held.timer);
      g_source_unref(held.timer);
    }
    Reply reply = held.reply.neverAnswer ? Reply::json(503, {{"error", "Test backend stopped"}}) : held.reply;
    respond(held.message, reply);
    soup_server_message_unpause(held.message);
    g_object_unref(held.message);
  }
  held_.clear();
  for (SoupServerMessage* message : stalled_) g_object_unref(message);
  stalled_.clear();
  g_main_loop_quit(loop_);
}

void TestBackend::roundTrip(std::chrono::milliseconds timeout) const {
  SoupSession* session = soup_session_new();
  SoupMessage* message = soup_message_new("GET", (baseUrl() + kRoundTripPath).c_str());
  bool done = false;
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        if (GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr)) {
          g_bytes_unref(body);
        }
        *static_cast<bool*>(data) = true;
      },
      &done);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool late = false;
  while (!done) {
    if (std::chrono::steady_clock::now() >= deadline) {
      late = true;
      break;
    }
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  if (late) soup_session_abort(session);
  while (!done) g_main_context_iteration(nullptr, TRUE);  // the aborted call still reports back
  g_object_unref(message);
  g_object_unref(session);
  if (late) throw std::runtime_error("the test backend did not answer a round trip in time");
}

void TestBackend::answerHeld(Reply reply) {
  runOnThread([this, reply = std::move(reply)] { answerHeldOnThread(reply); });
}

void TestBackend::keepRepliesBack() {
  std::lock_guard lock(mutex_);
  keepingBack_ = true;
}

void TestBackend::stopKeepingRepliesBack() {
  std::lock_guard lock(mutex_);
  keepingBack_ = false;
}

void TestBackend::releaseKeptReplies() {
  stopKeepingRepliesBack();
  runOnThread([this] { releaseKeptOnThread(); });
}

void TestBackend::runOnThread(std::function<void()> call) {
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(call)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(idle, context_);
  g_source_unref(idle);
}

void TestBackend::releaseKeptOnThread() {
  for (auto it = held_.begin(); it != held_.end();) {
    if (!it->keptBack) {
      ++it;
      continue;
    }
    if (it->reply.neverAnswer) {
      it->keptBack = false;
      ++it;
      continue;
    }
    if (it->reply.delay.count() > 0) {
      it->keptBack = false;
      it->timer = g_timeout_source_new(static_cast<guint>(it->reply.delay.count()));
      g_source_set_callback(it->timer, &TestBackend::releaseHeld, &*it, nullptr);
      g_source_attach(it->timer, context_);
      ++it;
      continue;
    }
    respond(it->message, it->reply);
    soup_server_message_unpause(it->message);
    if (it->reply.stallAfter) stalled_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(it->message)));
    g_object_unref(it->message);
    it = held_.erase(it);
  }
}

void TestBackend::answerHeldOnThread(const Reply& reply) {
  held_.remove_if([&](const Held& held) {
    if (!held.reply.neverAnswer || held.keptBack) return false;
    respond(held.message, reply);
    soup_server_message_unpause(held.message);
    g_object_unref(held.message);
    return true;
  });
}

std::string TestBackend::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestBackend::addRoute(Route route) {
  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(route));
}

void TestBackend::on(std::string method, std::string pattern, Reply reply) {
  onSequence(std::move(method), std::move(pattern), std::vector<Reply>{std::move(reply)});
}

void TestBackend::onSequence(std::string method, std::string pattern, std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("onSequence needs at least one reply");
  Route route;
  route.method = std::move(method);
  route.segments = splitPath(pattern);
  route.replies = std::move(replies);
  addRoute(std::move(route));
}

void TestBackend::onHandler(std::string method, std::string pattern, Handler handler) {
  Route route;
  route.method = std::move(method);
  route.segments = splitPath(pattern);
  route.handler = std::move(handler);
  addRoute(std::move(route));
}

void TestBackend::reset() {
  std::lock_guard lock(mutex_);
  routes_.clear();
  requests_.clear();
  cutShort_.clear();
}

std::shared_ptr<void> TestBackend::share(const std::string& key, const std::function<std::shared_ptr<void>()>& make) {
  std::lock_guard lock(sharedMutex_);
  auto& held = shared_[key];
  if (!held) held = make();
  return held;
}

void TestBackend::replaceShared(const std::string& key, std::shared_ptr<void> value) {
  std::lock_guard lock(sharedMutex_);
  shared_[key] = std::move(value);
}

std::shared_ptr<void> TestBackend::sharedIfAny(const std::string& key) const {
  std::lock_guard lock(sharedMutex_);
  auto it = shared_.find(key);
  return it == shared_.end() ? nullptr : it->second;
}

std::vector<RecordedRequest> TestBackend::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TestBackend::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool TestBackend::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (requestCount() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

gboolean TestBackend::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* self = static_cast<TestBackend*>(data);
  GConverter* converter = RawPathConverter::create();
  GInputStream* input = g_converter_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)), converter);
  GIOStream* stream = g_simple_io_stream_new(input, g_io_stream_get_output_stream(G_IO_STREAM(connection)));
  // The connection closes its socket when it is finalized: it must live as
  // long as the stream SoupServer works on.
  g_object_set_data_full(G_OBJECT(stream), "quorlen-connection", g_object_ref(connection), g_object_unref);
  GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
  GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
  GError* error = nullptr;
  if (!soup_server_accept_iostream(self->server_, stream, local, remote, &error)) {
    g_warning("test backend: %s", error->message);
    g_error_free(error);
  }
  if (local) g_object_unref(local);
  if (remote) g_object_unref(remote);
  g_object_unref(stream);
  g_object_unref(input);
  g_object_unref(converter);
  return TRUE;
}

void TestBackend::onAborted(SoupServer*, SoupServerMessage* message, gpointer data) {
  auto* self = static_cast<TestBackend*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const goffset expected = soup_message_headers_get_content_length(headers);
  const goffset read = soup_server_message_get_request_body(message)->length;
  // A reply that could not be written is aborted too; only a short body counts.
  if (expected <= 0 || read >= expected) return;
  RecordedRequest request = self->record(message);
  std::lock_guard lock(self->mutex_);
  self->cutShort_.push_back(std::move(request));
}

std::vector<RecordedRequest> TestBackend::cutShortRequests() const {
  std::lock_guard lock(mutex_);
  return cutShort_;
}

bool TestBackend::waitForCutShort(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (cutShortRequests().size() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void TestBackend::handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  static_cast<TestBackend*>(data)->handleOnThread(message);
}

RecordedRequest TestBackend::record(SoupServerMessage* message) const {
  RecordedRequest r;
  r.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  r.path = g_uri_get_path(uri);
  if (const char* query = g_uri_get_query(uri)) r.query = query;

  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) r.headers.emplace_back(name, value);

  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  r.body.assign(data ? data : "", size);

  if (SoupMultipart* multipart = soup_multipart_new_from_message(headers, body)) {
    for (int i = 0; i < soup_multipart_get_length(multipart); ++i) {
      SoupMessageHeaders* partHeaders = nullptr;
      GBytes* partBody = nullptr;
      if (!soup_multipart_get_part(multipart, i, &partHeaders, &partBody)) continue;
      RecordedRequest::Part part;
      char* disposition = nullptr;
      GHashTable* params = nullptr;
      if (soup_message_headers_get_content_disposition(partHeaders, &disposition, &params)) {
        if (auto* n = static_cast<const char*>(g_hash_table_lookup(params, "name"))) part.name = n;
        if (auto* f = static_cast<const char*>(g_hash_table_lookup(params, "filename"))) part.fileName = f;
        g_free(disposition);
        g_hash_table_destroy(params);
      }
      if (const char* type = soup_message_headers_get_one(partHeaders, "Content-Type")) part.contentType = type;
      gsize partSize = 0;
      const auto* partData = static_cast<const char*>(g_bytes_get_data(partBody, &partSize));
      part.body.assign(partData ? partData : "", partSize);
      r.parts.push_back(std::move(part));
    }
    soup_multipart_free(multipart);
  }
  g_bytes_unref(body);
  return r;
}

bool TestBackend::pick(RecordedRequest& request, Reply& reply, Handler& handler) {
  const auto segments = splitPath(request.path);
  for (auto route = routes_.rbegin(); route != routes_.rend(); ++route) {
    if (route->method != "*" && route->method != request.method) continue;
    if (route->segments.size() != segments.size()) continue;
    std::map<std::string, std::string> params;
    bool match = true;
    for (size_t i = 0; i < segments.size() && match; ++i) {
      const auto& want = route->segments[i];
      if (want.size() > 1 && want[0] == ':') {
        if (segments[i].empty()) match = false;
        params[want.substr(1)] = unescape(segments[i]);
      } else {
        match = want == unescape(segments[i]);
      }
    }
    if (!match) continue;
    request.params = std::move(params);
    if (route->handler) {
      handler = route->handler;
    } else {
      reply = route->replies[std::min(route->next, route->replies.size() - 1)];
      ++route->next;
    }
    return true;
  }
  return false;
}

void TestBackend::handleOnThread(SoupServerMessage* message) {
  if (std::string_view(g_uri_get_path(soup_server_message_get_uri(message))) == kRoundTripPath) {
    respond(message, Reply::empty(204));
    return;
  }
  RecordedRequest request = record(message);
  Reply reply = Reply::json(404, {{"error", "Not found"}});
  Handler handler;
  bool keepBack = false;
  {
    std::lock_guard lock(mutex_);
    pick(request, reply, handler);
    requests_.push_back(request);
    keepBack = keepingBack_;
  }
  if (handler) {
    try {
      reply = handler(request);
    } catch (const std::exception& e) {
      reply = Reply::json(500, {{"error", std::string("Test handler failed: ") + e.what()}});
    }
  }
  if (reply.hangUp) {
    GIOStream* connection = soup_server_message_steal_connection(message);
    g_io_stream_close(connection, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  if (keepBack) {
    soup_server_message_pause(message);
    held_.push_back(Held{this, SOUP_SERVER_MESSAGE(g_object_ref(message)), std::move(reply)});
    held_.back().keptBack = true;
    return;
  }
  if (reply.neverAnswer || reply.delay.count() > 0) return hold(message, std::move(reply));
  respond(message, reply);
  // The server pauses the message when it runs out of body to write; it is
  // kept until the backend stops.
  if (reply.stallAfter) stalled_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
}

// A slow reply must not block this thread: the message is paused and a timer
// on the backend's context finishes it.
void TestBackend::hold(SoupServerMessage* message, Reply reply) {
  soup_server_message_pause(message);
  held_.push_back(Held{this, SOUP_SERVER_MESSAGE(g_object_ref(message)), std::move(reply)});
  Held& held = held_.back();
  if (held.reply.neverAnswer) return;
  held.timer = g_timeout_source_new(static_cast<guint>(held.reply.delay.count()));
  g_source_set_callback(held.timer, &TestBackend::releaseHeld, &held, nullptr);
  g_source_attach(held.timer, context_);
}

gboolean TestBackend::releaseHeld(gpointer data) {
  auto* held = static_cast<Held*>(data);
  TestBackend* self = held->backend;
  g_source_unref(held->timer);
  respond(held->message, held->reply);
  soup_server_message_unpause(held->message);
  g_object_unref(held->message);
  self->held_.remove_if([held](const Held& h) { return &h == held; });
  return G_SOURCE_REMOVE;
}

void TestBackend::respond(SoupServerMessage* message, const Reply& reply) {
  soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  soup_message_body_truncate(body);
  soup_message_headers_remove(headers, "Content-Type");
  if (reply.contentType) soup_message_headers_replace(headers, "Content-Type", reply.contentType->c_str());
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (reply.stallAfter) {
    soup_message_headers_set_content_length(headers, static_cast<goffset>(reply.body.size()));
    const std::size_t sent = std::min(*reply.stallAfter, reply.body.size());
    if (sent > 0) soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), sent);
  } else if (reply.chunked) {
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    constexpr size_t kPiece = 16 * 1024;
    for (size_t at = 0; at < reply.body.size(); at += kPiece) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data() + at,
                               std::min(kPiece, reply.body.size() - at));
    }
    soup_message_body_complete(body);
  } else if (!reply.body.empty()) {
    soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
  }
}

}  // namespace quorlen::test
