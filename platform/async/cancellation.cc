#include "platform/async/cancellation.h"

#include "platform/async/error_hook.h"

namespace quorlen::async {

Cancellation::Cancellation() : cancellable_(g_cancellable_new()) {}
Cancellation::~Cancellation() { g_object_unref(cancellable_); }
Cancellation::Cancellation(const Cancellation& other)
    : cancellable_(G_CANCELLABLE(g_object_ref(other.cancellable_))) {}
Cancellation& Cancellation::operator=(const Cancellation& other) {
  if (this != &other) {
    g_object_ref(other.cancellable_);
    g_object_unref(cancellable_);
    cancellable_ = other.cancellable_;
  }
  return *this;
}

void Cancellation::cancel() { g_cancellable_cancel(cancellable_); }
bool Cancellation::cancelled() const { return g_cancellable_is_cancelled(cancellable_); }

unsigned long Cancellation::onCancel(std::function<void()> callback) const {
  auto* data = new std::function<void()>(std::move(callback));
  return g_cancellable_connect(
      cancellable_,
      G_CALLBACK(+[](GCancellable*, gpointer user) {
        guardCallback("cancellation callback", [user] { (*static_cast<std::function<void()>*>(user))(); });
      }),
      data, +[](gpointer user) { delete static_cast<std::function<void()>*>(user); });
}

void Cancellation::disconnect(unsigned long id) const {
  if (id) g_cancellable_disconnect(cancellable_, id);
}

}  // namespace quorlen::async
