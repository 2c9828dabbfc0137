/*
 * Reports a value that tests set and counts the checks.
 */
#include "platform/services/fake_connectivity.h"

namespace quorlen::services {

void FakeConnectivity::set(ConnectivityResult result) {
  if (result == result_) return;
  // Stored before emitting, so a listener that asks for result() sees the new value.
  result_ = result;
  emitChanged(result);
}

async::Task<ConnectivityResult> FakeConnectivity::check() {
  ++checks_;
  co_return result_;
}

}  // namespace quorlen::services
