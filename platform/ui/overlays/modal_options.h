#pragma once

namespace quorlen::ui {

enum class ModalPlacement { Center, Bottom };

struct ModalOptions {
  // Escape and a click on the scrim close the modal without a result.
  bool barrierDismissible = true;
  ModalPlacement placement = ModalPlacement::Center;
  // The content paints its own background (a frosted panel, a glass box).
  bool transparentBackground = false;
};

}  // namespace quorlen::ui
