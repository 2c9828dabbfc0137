#include "platform/services/gtk_clipboard_service.h"

#include <coroutine>
#include <memory>

#include <gtk/gtk.h>

#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"

namespace quorlen::services {
namespace {

GtkClipboard* defaultClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

// Awaits gtk_clipboard_request_text. The request cannot be cancelled, so its
// callback shares State with the awaiter and finds no handle once the
// awaiting task is gone. When this process owns the clipboard GTK may answer
// inside the request call; then the coroutine does not suspend at all.
class ClipboardTextRequest {
 public:
  struct State {
    std::coroutine_handle<> handle;
    std::optional<std::string> text;
    bool answered = false;
  };

  explicit ClipboardTextRequest(GtkClipboard* clipboard) : clipboard_(clipboard), state_(std::make_shared<State>()) {}
  ClipboardTextRequest(ClipboardTextRequest&& other) noexcept
      : clipboard_(other.clipboard_), state_(std::move(other.state_)) {}
  ClipboardTextRequest& operator=(ClipboardTextRequest&&) = delete;
  ~ClipboardTextRequest() {
    if (state_) state_->handle = {};
  }

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    gtk_clipboard_request_text(clipboard_, &ClipboardTextRequest::received, new std::shared_ptr<State>(state_));
    if (state_->answered) return false;
    state_->handle = handle;
    return true;
  }
  std::optional<std::string> await_resume() { return std::move(state_->text); }

 private:
  static void received(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> hold(static_cast<std::shared_ptr<State>*>(data));
    State& state = **hold;
    state.answered = true;
    if (text) state.text = text;
    if (auto handle = std::exchange(state.handle, {})) handle.resume();
  }

  GtkClipboard* clipboard_;
  std::shared_ptr<State> state_;
};

}  // namespace

void GtkClipboardService::setText(std::string text) {
  GtkClipboard* clipboard = defaultClipboard();
  if (!clipboard) {
    log::warning("Clipboard: no display, nothing copied");
    return;
  }
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    text = glib::CharsPtr::adopt(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))).get();
  }
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Lets a clipboard manager keep the text after the app quits.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

async::Task<std::optional<std::string>> GtkClipboardService::getText() {
  GtkClipboard* clipboard = defaultClipboard();
  if (!clipboard) co_return std::nullopt;
  co_return co_await ClipboardTextRequest(clipboard);
}

}  // namespace quorlen::services
