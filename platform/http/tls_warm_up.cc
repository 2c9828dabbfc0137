/*
 * Loads GIO's TLS backend and default certificate database on a GTask worker when the base URL is
 * https. The task owns the callback, and finished() runs it in the main context that was the
 * thread default when start() was called.
 */
#include "platform/http/tls_warm_up.h"

#include <string>

#include <gio/gio.h>

#include "platform/async/glib_ptr.h"

namespace quorlen::http {
namespace {

using Done = std::function<void()>;

void loadTls(GTask* task, gpointer /*source*/, gpointer /*data*/, GCancellable* /*cancellable*/) {
  // GIO keeps both for the whole run.
  if (GTlsBackend* backend = g_tls_backend_get_default()) {
    if (GTlsDatabase* database = g_tls_backend_get_default_database(backend)) g_object_unref(database);
  }
  g_task_return_boolean(task, TRUE);
}

void finished(GObject* /*source*/, GAsyncResult* result, gpointer /*data*/) {
  // Calling an empty std::function would throw, hence the test.
  if (auto* done = static_cast<Done*>(g_task_get_task_data(G_TASK(result))); *done) (*done)();
}

}  // namespace

bool TlsWarmUp::needed(std::string_view baseUrl) {
  const std::string url(baseUrl);
  // The scheme comes back in lower case, or null when there is none, which g_strcmp0 accepts.
  return g_strcmp0(g_uri_peek_scheme(url.c_str()), "https") == 0;
}

bool TlsWarmUp::start(std::string_view baseUrl, std::function<void()> done) {
  if (!needed(baseUrl)) return false;
  auto task = glib::ObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, finished, nullptr));
  g_task_set_task_data(
      task.get(), new Done(std::move(done)), +[](gpointer data) { delete static_cast<Done*>(data); });
  g_task_run_in_thread(task.get(), loadTls);
  return true;
}

}  // namespace quorlen::http
