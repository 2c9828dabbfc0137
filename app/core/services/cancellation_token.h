#pragma once

#include <functional>

namespace quorlen::services {

// The cancel flag of one upload, shared by the screen or queue that offers
// "cancel" and the upload in progress (hold it in a shared_ptr). The upload
// reads the flag between steps and sets onCancel to stop the transfer in
// flight; it never clears onCancel, so a cancel after the upload ended only
// reaches a transfer that is already closed.
class CancellationToken {
 public:
  bool isCancelled() const { return cancelled_; }

  // Sets the flag, then runs onCancel when one is set. Never throws: an
  // exception from onCancel goes to the program's error hook.
  void cancel();

  std::function<void()> onCancel;

 private:
  bool cancelled_ = false;
};

}  // namespace quorlen::services
