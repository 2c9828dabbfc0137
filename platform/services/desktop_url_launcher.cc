/*
 * Checks an address against UrlPolicy and hands accepted ones to an opener, by default the
 * desktop's handler started through GIO. DefaultHandlerLaunch turns GIO's callback into something
 * a coroutine can await. A refusal or a failed launch is logged, with the address in its
 * loggable() form, and comes back as false.
 */
#include "platform/services/desktop_url_launcher.h"

#include <coroutine>
#include <memory>

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"
#include "platform/services/url_policy.h"

namespace quorlen::services {
namespace {

// Awaits g_app_info_launch_default_for_uri_async. The GIO callback may come
// after the awaiting task is gone, so it only shares State with the awaiter.
class DefaultHandlerLaunch {
 public:
  struct State {
    // Set only while a task waits. The callback or the awaiter's destructor clears it, whichever
    // comes first, so the task is resumed at most once.
    std::coroutine_handle<> handle;
    bool launched = false;
    std::string error;
  };

  // By reference: g++ 12 may destroy a by-value parameter of an awaitable
  // built inside co_await twice.
  explicit DefaultHandlerLaunch(const std::string& url)
      : url_(url),
        state_(std::make_shared<State>()),
        cancellable_(glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  // Moving leaves state_ null in the source, which is why the destructor tests it before the
  // handle.
  DefaultHandlerLaunch(DefaultHandlerLaunch&& other) noexcept = default;
  DefaultHandlerLaunch& operator=(DefaultHandlerLaunch&&) = delete;
  ~DefaultHandlerLaunch() {
    // A handle still set here means the task was destroyed while waiting. It is cleared before
    // cancelling, so that finished() finds nothing to resume when the cancelled launch reports
    // back.
    if (state_ && state_->handle) {
      state_->handle = {};
      g_cancellable_cancel(cancellable_.get());
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    state_->handle = handle;
    // Without a default display the context stays null, which GIO accepts.
    glib::ObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
      context =
          glib::ObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    }
    // The callback owns its own heap-allocated shared_ptr, which keeps State alive after the
    // awaiter is gone; finished() deletes it.
    g_app_info_launch_default_for_uri_async(url_.c_str(), context.get(), cancellable_.get(),
                                            &DefaultHandlerLaunch::finished, new std::shared_ptr<State>(state_));
  }
  State await_resume() const { return *state_; }

 private:
  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> hold(static_cast<std::shared_ptr<State>*>(data));
    State& state = **hold;
    glib::ErrorPtr error;
    state.launched = g_app_info_launch_default_for_uri_finish(result, error.out());
    if (error) state.error = error->message;
    // The handle is taken out before resuming, because the resumed task destroys this awaiter,
    // whose destructor would otherwise take the launch for a pending one.
    if (auto handle = std::exchange(state.handle, {})) handle.resume();
  }

  std::string url_;
  std::shared_ptr<State> state_;
  glib::ObjectPtr<GCancellable> cancellable_;
};

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty search text would match forever. The loop below continues after the inserted text, so
  // replacing "a" with "aa" also ends.
  if (what.empty()) return;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
}

}  // namespace

DesktopUrlLauncher::DesktopUrlLauncher() : DesktopUrlLauncher(&DesktopUrlLauncher::openWithDesktop) {}

DesktopUrlLauncher::DesktopUrlLauncher(Opener opener) : opener_(std::move(opener)) {}

bool DesktopUrlLauncher::canLaunch(const std::string& url) const { return UrlPolicy::allows(url); }

async::Task<bool> DesktopUrlLauncher::launch(std::string url) {
  if (!UrlPolicy::allows(url)) {
    log::warning("URL launcher: refused " + UrlPolicy::loggable(url));
    co_return false;
  }
  // Started outside the co_await: its by-value argument must not be a
  // temporary of the await expression (g++ 12).
  auto opening = opener_(url);
  const bool launched = co_await opening;
  if (!launched) log::warning("URL launcher: no application opened " + UrlPolicy::loggable(url));
  co_return launched;
}

// Makes no policy check of its own; launch() has done that before it calls the opener.
async::Task<bool> DesktopUrlLauncher::openWithDesktop(std::string url) {
  const auto result = co_await DefaultHandlerLaunch(url);
  if (!result.launched) {
    // GIO's message may quote the whole address, query included.
    std::string message = result.error;
    replaceAll(message, url, UrlPolicy::loggable(url));
    log::warning("URL launcher: " + message);
  }
  co_return result.launched;
}

}  // namespace quorlen::services
