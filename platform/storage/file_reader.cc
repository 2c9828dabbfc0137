#include "platform/storage/file_reader.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <gio/gio.h>

#include "platform/async/cancellation.h"
#include "platform/async/glib_ptr.h"
#include "platform/storage/storage_error.h"

namespace quorlen::storage {
namespace {

// Shared with the GIO callback, which may arrive after the awaiter is gone
// (a cancelled load still reports back once).
struct LoadState {
  std::coroutine_handle<> waiter;
  async::Cancellation cancellation;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
  std::string contents;
  std::string error;
};

class LoadAwaiter {
 public:
  LoadAwaiter(std::filesystem::path path, std::size_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}
  // Only moved before await_suspend, when GIO holds nothing of it yet.
  LoadAwaiter(LoadAwaiter&& other) noexcept
      : path_(std::move(other.path_)), maxBytes_(other.maxBytes_), state_(std::move(other.state_)) {}
  LoadAwaiter& operator=(LoadAwaiter&&) = delete;
  ~LoadAwaiter() {
    if (state_ && state_->waiter) {
      state_->waiter = {};
      state_->cancellation.cancel();
    }
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<LoadState>();
    state_->waiter = h;
    state_->maxBytes = maxBytes_;
    auto file = glib::ObjectPtr<GFile>::adopt(g_file_new_for_path(path_.c_str()));
    g_file_load_partial_contents_async(file.get(), state_->cancellation.gobj(), &LoadAwaiter::readMore,
                                       &LoadAwaiter::onLoaded, new std::shared_ptr<LoadState>(state_));
  }

  std::string await_resume() {
    if (state_->tooLarge) {
      throw StorageError("Cannot read " + path_.string() + ": larger than " + std::to_string(maxBytes_) + " bytes");
    }
    if (!state_->error.empty()) throw StorageError("Cannot read " + path_.string() + ": " + state_->error);
    return std::move(state_->contents);
  }

 private:
  // GIO passes the same user data to both callbacks; this one runs on the
  // loop after each block and stops the load once the limit is passed.
  static gboolean readMore(const char*, goffset sizeSoFar, gpointer data) {
    auto& state = **static_cast<std::shared_ptr<LoadState>*>(data);
    if (static_cast<std::size_t>(sizeSoFar) <= state.maxBytes) return TRUE;
    state.tooLarge = true;
    return FALSE;
  }

  static void onLoaded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<LoadState>> ref(static_cast<std::shared_ptr<LoadState>*>(data));
    auto state = std::move(*ref);
    glib::CharsPtr contents;
    gsize length = 0;
    glib::ErrorPtr error;
    if (g_file_load_partial_contents_finish(G_FILE(source), result, contents.out(), &length, nullptr, error.out())) {
      if (state->waiter && !state->tooLarge) state->contents.assign(contents.get(), length);
    } else {
      state->error = error->message;
    }
    if (auto waiter = std::exchange(state->waiter, {})) waiter.resume();
  }

  std::filesystem::path path_;
  std::size_t maxBytes_;
  std::shared_ptr<LoadState> state_;
};

}  // namespace

async::Task<std::string> FileReader::read(std::filesystem::path path, std::size_t maxBytes) {
  LoadAwaiter load(std::move(path), maxBytes);
  co_return co_await std::move(load);
}

}  // namespace quorlen::storage
