#pragma once

#include <concepts>
#include <utility>

#include "platform/ui/state/change_notifier.h"

namespace quorlen::ui {

// One observable value. Setting an equal value (operator==) is not a change;
// for types without == every set notifies.
template <typename T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}

  const T& value() const { return value_; }

  void setValue(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value == value_) return;
    }
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace quorlen::ui
