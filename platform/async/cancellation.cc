/*
 * Wraps a reference-counted GCancellable so that copies share one cancel state, and lets C++
 * callbacks be attached to it.
 */
#include "platform/async/cancellation.h"

#include "platform/async/error_hook.h"

namespace quorlen::async {

Cancellation::Cancellation() : cancellable_(glib::ObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
Cancellation::~Cancellation() = default;
// A copy takes another reference to the same GCancellable, so cancelling either object cancels
// both.
Cancellation::Cancellation(const Cancellation& other)
    : cancellable_(glib::ObjectPtr<GCancellable>::ref(other.cancellable_.get())) {}
Cancellation& Cancellation::operator=(const Cancellation& other) {
  if (this != &other) cancellable_ = glib::ObjectPtr<GCancellable>::ref(other.cancellable_.get());
  return *this;
}

void Cancellation::cancel() { g_cancellable_cancel(cancellable_.get()); }
bool Cancellation::cancelled() const { return g_cancellable_is_cancelled(cancellable_.get()); }

// The callback moves to the heap and GLib's destroy notify deletes it. If already cancelled, GLib
// runs and frees it inside this call and returns 0, an id that disconnect() ignores.
unsigned long Cancellation::onCancel(std::function<void()> callback) const {
  auto* data = new std::function<void()>(std::move(callback));
  return g_cancellable_connect(
      cancellable_.get(), G_CALLBACK(+[](GCancellable*, gpointer user) {
        guardCallback("cancellation callback", [user] { (*static_cast<std::function<void()>*>(user))(); });
      }),
      data, +[](gpointer user) { delete static_cast<std::function<void()>*>(user); });
}

// GLib waits here for a running callback to finish, so calling this from inside that callback
// deadlocks.
void Cancellation::disconnect(unsigned long id) const {
  if (id) g_cancellable_disconnect(cancellable_.get(), id);
}

}  // namespace quorlen::async
