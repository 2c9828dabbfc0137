#include "app/core/services/cancellation_token.h"

#include "platform/async/error_hook.h"

namespace quorlen::services {

void CancellationToken::cancel() {
  cancelled_ = true;
  if (!onCancel) return;
  // A copy: the callback may replace onCancel (or drop the last owner of the
  // token) while it runs.
  auto callback = onCancel;
  async::guardCallback("upload cancellation", callback);
}

}  // namespace quorlen::services
