/*
 * Runs each keyring operation as an awaitable SecretCall on top of libsecret's callback API.
 * Suspending creates a CallState, starts the deadline timer and has ServiceConnection start the
 * item call once the connection is open. Whichever comes first, the result, the deadline or
 * destruction of the task, clears `waiter`, and the others then find nothing to do. await_resume
 * turns the recorded outcome into a value or a SecureStoreError. Nothing here is locked, so calls,
 * timers and callbacks must share one thread.
 */
#include "platform/storage/libsecret_secure_store.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <libsecret/secret.h>

#include "platform/async/glib_ptr.h"
#include "platform/log/log.h"
#include "platform/storage/directories.h"

namespace quorlen::storage {
namespace {

// SECRET_SCHEMA_NONE keeps the schema name part of the match, so another program's item with the
// same "account" is not found. The null name ends the attribute list.
const SecretSchema kSchema = {
    Directories::kApplicationId,
    SECRET_SCHEMA_NONE,
    {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

enum class Operation { Lookup, Store, Clear };

// Owned jointly by the awaiter and whatever libsecret callback is pending, so
// either may go first. `waiter` is cleared by whoever resumes or abandons the
// task, before anything that could re-enter (cancelling can complete a call
// synchronously).
struct CallState {
  std::coroutine_handle<> waiter;
  glib::ObjectPtr<GCancellable> cancellable = glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new());
  async::Clock* clock = nullptr;
  // 0 means that no timer is pending.
  async::Clock::TimerId deadlineTimer = 0;
  bool timedOut = false;
  std::optional<std::string> value;
  std::string error;

  CallState() = default;
  CallState(const CallState&) = delete;
  CallState& operator=(const CallState&) = delete;

  // The timer is cancelled before resuming, because the resumed task may destroy the awaiter. That
  // runs abandon(), which returns at once as `waiter` is already empty.
  void complete() {
    if (!waiter) return;  // abandoned or timed out
    if (deadlineTimer) clock->cancel(std::exchange(deadlineTimer, 0));
    std::exchange(waiter, {}).resume();
  }

  void fail(std::string message) {
    if (!waiter) return;
    error = std::move(message);
    complete();
  }

  // Used when the task is destroyed while suspended: the coroutine is not resumed, and a libsecret
  // callback that still arrives finds no waiter.
  void abandon() {
    if (!waiter) return;
    waiter = {};
    if (deadlineTimer) clock->cancel(std::exchange(deadlineTimer, 0));
    g_cancellable_cancel(cancellable.get());
  }
};

// libsecret shares one service connection between all callers, and when the
// call that happens to be opening it is cancelled, every other caller fails
// too ("Operation was cancelled"), for the rest of the run. So the connection
// is opened once, without a cancellable, and only item calls carry the
// caller's cancellable. A call whose deadline passes while the connection is
// still opening simply stops waiting for it.
class ServiceConnection {
 public:
  static ServiceConnection& instance() {
    static auto* connection = new ServiceConnection;  // callbacks may arrive at exit
    return *connection;
  }

  // Runs `start` at once when connected, else queues it; the first queued call opens the
  // connection and later ones share that attempt.
  void whenReady(const std::shared_ptr<CallState>& call, std::function<void()> start) {
    if (service_) {
      start();
      return;
    }
    queue_.push_back({call, std::move(start)});
    if (connecting_) return;
    connecting_ = true;
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, &ServiceConnection::onConnected, this);
  }

 private:
  struct Queued {
    // Weak, so a call that timed out or was destroyed is not kept alive until the connection
    // answers.
    std::weak_ptr<CallState> call;
    std::function<void()> start;
  };

  static void onConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<ServiceConnection*>(data);
    glib::ErrorPtr error;
    // Stays null on failure. With `connecting_` cleared as well, the next whenReady() makes a new
    // attempt.
    self->service_ = secret_service_get_finish(result, error.out());
    self->connecting_ = false;
    std::string message = error ? error->message : "";
    // Resumed tasks may queue new calls (a failed attempt is retried by them).
    auto queue = std::exchange(self->queue_, {});
    for (auto& entry : queue) {
      auto call = entry.call.lock();
      // Checked for each entry in turn, since a task resumed by an earlier fail() may have
      // destroyed a later one.
      if (!call || !call->waiter) continue;
      if (self->service_) {
        entry.start();
      } else {
        call->fail(message);
      }
    }
  }

  // Only tested for null: the password functions below find libsecret's shared service themselves.
  SecretService* service_ = nullptr;
  bool connecting_ = false;
  std::vector<Queued> queue_;
};

// 5000 ms gives "5 s", 1500 ms gives "1500 ms".
std::string describeDeadline(async::Milliseconds deadline) {
  if (deadline.count() % 1000 == 0) return std::to_string(deadline.count() / 1000) + " s";
  return std::to_string(deadline.count()) + " ms";
}

class SecretCall {
 public:
  SecretCall(Operation operation, std::string key, std::string value, async::Clock& clock, async::Milliseconds deadline)
      : operation_(operation), key_(std::move(key)), value_(std::move(value)), clock_(&clock), deadline_(deadline) {}
  // Leaves `state_` of the source null, so destroying the moved-from object abandons nothing.
  SecretCall(SecretCall&& other) noexcept
      : operation_(other.operation_),
        key_(std::move(other.key_)),
        value_(std::move(other.value_)),
        clock_(other.clock_),
        deadline_(other.deadline_),
        state_(std::move(other.state_)) {}
  SecretCall& operator=(SecretCall&&) = delete;
  ~SecretCall() {
    if (state_) state_->abandon();
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<CallState>();
    state_->waiter = h;
    state_->clock = clock_;
    std::weak_ptr<CallState> weak = state_;
    // Scheduled before connecting, so the deadline covers both steps: with 5000 ms, a connection
    // that takes 3000 ms leaves 2000 ms for the item call. The id is zeroed because the timer has
    // already fired, and `waiter` is emptied before cancelling so a callback run by the
    // cancellation cannot resume the task too.
    state_->deadlineTimer = clock_->schedule(deadline_, [weak] {
      auto state = weak.lock();
      if (!state || !state->waiter) return;
      state->deadlineTimer = 0;
      state->timedOut = true;
      auto handle = std::exchange(state->waiter, {});
      g_cancellable_cancel(state->cancellable.get());
      handle.resume();
    });
    ServiceConnection::instance().whenReady(state_, [weak, operation = operation_, key = key_, value = value_] {
      // Copies of key and value are captured instead of `this`, since the awaiter may be gone when
      // the connection opens.
      if (auto state = weak.lock(); state && state->waiter) start(state, operation, key, value);
    });
  }

  std::optional<std::string> await_resume() {
    if (state_->timedOut) {
      throw SecureStoreError("Secure storage unavailable: the Secret Service did not answer within " +
                             describeDeadline(deadline_));
    }
    if (!state_->error.empty()) throw SecureStoreError("Secure storage unavailable: " + state_->error);
    return std::move(state_->value);
  }

 private:
  static void start(const std::shared_ptr<CallState>& state, Operation operation, const std::string& key,
                    const std::string& value) {
    // A heap-held reference travels as the callback's user data, keeping CallState alive until
    // take() frees it in the callback.
    auto* ref = new std::shared_ptr<CallState>(state);
    switch (operation) {
      case Operation::Lookup:
        secret_password_lookup(&kSchema, state->cancellable.get(), &SecretCall::onLookup, ref, "account", key.c_str(),
                               nullptr);
        break;
      case Operation::Store: {
        const std::string label = "Quorlen: " + key;
        // Storing under an account that already has an item replaces its secret.
        secret_password_store(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                              state->cancellable.get(), &SecretCall::onStore, ref, "account", key.c_str(), nullptr);
        break;
      }
      case Operation::Clear:
        secret_password_clear(&kSchema, state->cancellable.get(), &SecretCall::onClear, ref, "account", key.c_str(),
                              nullptr);
        break;
    }
  }

  static std::shared_ptr<CallState> take(gpointer data) {
    std::unique_ptr<std::shared_ptr<CallState>> ref(static_cast<std::shared_ptr<CallState>*>(data));
    return std::move(*ref);
  }

  // Decides by the error alone. For a clear that matched no item there is none, so removing an
  // absent key succeeds.
  static void finish(const std::shared_ptr<CallState>& state, glib::ErrorPtr error) {
    if (!error) {
      state->complete();
      return;
    }
    state->fail(error->message);
  }

  static void onLookup(GObject*, GAsyncResult* result, gpointer data) {
    auto state = take(data);
    glib::ErrorPtr error;
    gchar* password = secret_password_lookup_finish(result, error.out());
    // Null without an error means that no such item exists; `value` then stays empty and read()
    // returns nullopt.
    if (password) {
      if (state->waiter) state->value = std::string(password);
      // Wipes libsecret's copy of the secret before freeing it.
      secret_password_free(password);
    }
    finish(state, std::move(error));
  }

  static void onStore(GObject*, GAsyncResult* result, gpointer data) {
    auto state = take(data);
    glib::ErrorPtr error;
    secret_password_store_finish(result, error.out());
    finish(state, std::move(error));
  }

  static void onClear(GObject*, GAsyncResult* result, gpointer data) {
    auto state = take(data);
    glib::ErrorPtr error;
    secret_password_clear_finish(result, error.out());
    finish(state, std::move(error));
  }

  Operation operation_;
  std::string key_;
  std::string value_;
  async::Clock* clock_;
  async::Milliseconds deadline_;
  std::shared_ptr<CallState> state_;
};

// libsecret drops a call whose attributes or secret are not UTF-8 text with
// only a warning, and the callback never comes: refuse such input up front.
void requireText(const std::string& text, const char* what) {
  // Given an explicit length, the check also rejects embedded NULs. The text is later passed as a
  // C string, so "ab", NUL, "cd" would otherwise be cut to "ab". Empty text passes, so an empty
  // value can be stored.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    throw SecureStoreError(std::string("Secure storage cannot hold this ") + what +
                           ": it is not UTF-8 text without NUL characters");
  }
}

void requireKey(const std::string& key) {
  if (key.empty()) throw SecureStoreError("Secure storage cannot hold this key: it is empty");
  requireText(key, "key");
}

}  // namespace

LibsecretSecureStore::LibsecretSecureStore(async::Clock& clock, async::Milliseconds deadline)
    : clock_(clock), deadline_(deadline) {}

async::Task<std::optional<std::string>> LibsecretSecureStore::read(std::string key) {
  requireKey(key);
  // The clock's address and the deadline are copied into the call, and nothing after the co_await
  // uses the store, so it may be destroyed meanwhile.
  SecretCall call(Operation::Lookup, std::move(key), {}, clock_, deadline_);
  auto value = co_await std::move(call);
  if (value) log::addSecret(*value);
  co_return value;
}

async::Task<void> LibsecretSecureStore::write(std::string key, std::string value) {
  requireKey(key);
  requireText(value, "value");
  // Done before the move below empties `value`, and therefore also for a write that later fails.
  log::addSecret(value);
  SecretCall call(Operation::Store, std::move(key), std::move(value), clock_, deadline_);
  co_await std::move(call);
}

async::Task<void> LibsecretSecureStore::remove(std::string key) {
  requireKey(key);
  SecretCall call(Operation::Clear, std::move(key), {}, clock_, deadline_);
  co_await std::move(call);
}

}  // namespace quorlen::storage
