#pragma once

#include <glibmm/refptr.h>

#include "platform/services/connectivity.h"
#include "platform/services/connectivity_classifier.h"

namespace Gio {
class NetworkMonitor;
}

namespace quorlen::services {

// Connectivity from Gio::NetworkMonitor: no network available gives None,
// otherwise the classifier names the default route's link. The monitor only
// looks at routes (it reports a network in a sandbox with no internet), so
// callers must still treat a failed request as the truth.
class NetworkMonitorConnectivity final : public Connectivity {
 public:
  // The default monitor of the process.
  NetworkMonitorConnectivity();
  NetworkMonitorConnectivity(Glib::RefPtr<Gio::NetworkMonitor> monitor, ConnectivityClassifier classifier);
  ~NetworkMonitorConnectivity() override;

  async::Task<ConnectivityResult> check() override;

 private:
  ConnectivityResult current(bool available) const;
  void networkChanged(bool available);

  Glib::RefPtr<Gio::NetworkMonitor> monitor_;
  ConnectivityClassifier classifier_;
  ConnectivityResult last_;
  sigc::connection connection_;
};

}  // namespace quorlen::services
