#pragma once

#include "platform/services/connectivity.h"

namespace quorlen::services {

// Settable connectivity: set() changes what check() reports and tells the
// listeners when the value differs.
class FakeConnectivity final : public Connectivity {
 public:
  explicit FakeConnectivity(ConnectivityResult initial = ConnectivityResult::Wifi) : result_(initial) {}

  void set(ConnectivityResult result);
  ConnectivityResult result() const { return result_; }
  int checks() const { return checks_; }

  async::Task<ConnectivityResult> check() override;

 private:
  ConnectivityResult result_;
  int checks_ = 0;
};

}  // namespace quorlen::services
