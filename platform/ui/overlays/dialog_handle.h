#pragma once

#include <any>
#include <memory>
#include <utility>

#include "platform/ui/navigation/result_slot.h"

namespace quorlen::ui {

// Given to a dialog's or bottom sheet's builder: the content closes itself
// through it. Copies share the same modal; only the first close counts.
template <typename R>
class DialogHandle {
 public:
  explicit DialogHandle(std::shared_ptr<ResultSlot> slot) : slot_(std::move(slot)) {}

  void close(R result) const { slot_->complete(std::any(std::move(result))); }
  // Closes without a result.
  void dismiss() const { slot_->complete(std::any()); }
  bool isOpen() const { return !slot_->done(); }

 private:
  std::shared_ptr<ResultSlot> slot_;
};

}  // namespace quorlen::ui
