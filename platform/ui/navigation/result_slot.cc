/*
 * Hands one result from a closing page or modal to one waiting coroutine. The awaiter leaves its
 * handle in the slot; complete() stores the value, runs the close hook and resumes that handle,
 * which then reads the value back. completeLater() takes the same path from an idle callback.
 */
#include "platform/ui/navigation/result_slot.h"

#include <glib.h>

#include "platform/async/error_hook.h"
#include "platform/log/log.h"

namespace quorlen::ui {

void ResultSlot::complete(std::any value) {
  if (done_) return;
  // Set before the hook and the waiter run, so a nested complete() from either returns at once.
  done_ = true;
  value_ = std::move(value);
  if (auto hook = std::exchange(closeHook_, nullptr)) async::guardCallback("close hook", hook);
  // Resuming may destroy whoever called us; touch nothing afterwards.
  if (auto waiter = std::exchange(waiter_, nullptr)) waiter.resume();
}

void ResultSlot::completeLater(std::shared_ptr<ResultSlot> slot) {
  if (!slot || slot->done_) return;
  // The owner is going away, so its hook must not run from the idle callback.
  slot->closeHook_ = nullptr;
  // This heap copy keeps the slot alive until the source's destroy notify deletes it.
  auto* held = new std::shared_ptr<ResultSlot>(std::move(slot));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<ResultSlot>*>(data))->complete(std::any());
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) { delete static_cast<std::shared_ptr<ResultSlot>*>(data); });
}

void ResultSlot::reportTypeMismatch(const std::type_info& got, const std::type_info& wanted) {
  log::warning(std::string("Result of type ") + got.name() + " dropped; the caller waits for " + wanted.name());
}

ResultSlot::Awaiter::Awaiter(Awaiter&& other) noexcept
    : slot_(std::move(other.slot_)), registered_(std::exchange(other.registered_, false)) {}

ResultSlot::Awaiter::~Awaiter() {
  // A destroyed awaiting task must not be resumed later.
  if (registered_ && slot_ && !slot_->done_) slot_->waiter_ = nullptr;
}

void ResultSlot::Awaiter::await_suspend(std::coroutine_handle<> h) noexcept {
  slot_->waiter_ = h;
  registered_ = true;
}

std::any ResultSlot::Awaiter::await_resume() {
  registered_ = false;
  return slot_->value_;
}

}  // namespace quorlen::ui
