#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/overlays/draggable_sheet.h"
#include "platform/ui/overlays/modal_options.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/overlays/sheet_extent.h"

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

// A bottom sheet with its own options (e.g. a transparent background).
template <typename R>
async::Task<std::optional<R>> showBottomSheet(const Gtk::Widget& context, DialogBuilder<R> builder,
                                              ModalOptions options) {
  options.placement = ModalPlacement::Bottom;
  return detail::showModal<R>(context, std::move(builder), options);
}

// A bottom sheet the user resizes by dragging its handle: it opens at
// `extent.initial` of the covered height and stays within its bounds. The
// modal's content is the DraggableSheet around what `builder` made.
template <typename R>
async::Task<std::optional<R>> showDraggableBottomSheet(const Gtk::Widget& context, DialogBuilder<R> builder,
                                                       SheetExtent extent, std::string handleName,
                                                       ModalOptions options = {}) {
  options.placement = ModalPlacement::Bottom;
  DialogBuilder<R> wrapped = [builder = std::move(builder), extent, handleName = std::move(handleName)](
                                 DialogHandle<R> handle) -> std::unique_ptr<Gtk::Widget> {
    std::unique_ptr<Gtk::Widget> content = builder(std::move(handle));
    if (!content) return nullptr;
    return std::make_unique<DraggableSheet>(std::move(content), extent, handleName);
  };
  return detail::showModal<R>(context, std::move(wrapped), options);
}

}  // namespace quorlen::ui
