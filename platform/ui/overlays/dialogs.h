#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/widget.h>

#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/overlays/modal_options.h"
#include "platform/ui/overlays/overlay_host.h"

// Modal dialogs and bottom sheets shown on the overlay host above `context`.
// The task completes once the modal has closed: with the value given to
// DialogHandle::close, or nullopt after dismiss(), Escape, a scrim click or
// when there is no host. Destroying the task leaves the modal open.
namespace quorlen::ui {

template <typename R>
using DialogBuilder = std::function<std::unique_ptr<Gtk::Widget>(DialogHandle<R>)>;

namespace detail {
template <typename R>
async::Task<std::optional<R>> showModal(const Gtk::Widget& context, DialogBuilder<R> builder, ModalOptions options) {
  auto slot = OverlayHost::presentFrom(
      context, [&builder](std::shared_ptr<ResultSlot> s) { return builder(DialogHandle<R>(std::move(s))); }, options);
  return ResultSlot::awaitResult<R>(std::move(slot));
}
}  // namespace detail

template <typename R>
async::Task<std::optional<R>> showDialog(const Gtk::Widget& context, DialogBuilder<R> builder,
                                         bool barrierDismissible = true) {
  return detail::showModal<R>(context, std::move(builder), ModalOptions{barrierDismissible, ModalPlacement::Center});
}

template <typename R>
async::Task<std::optional<R>> showBottomSheet(const Gtk::Widget& context, DialogBuilder<R> builder,
                                              bool barrierDismissible = true) {
  return detail::showModal<R>(context, std::move(builder), ModalOptions{barrierDismissible, ModalPlacement::Bottom});
}

}  // namespace quorlen::ui
