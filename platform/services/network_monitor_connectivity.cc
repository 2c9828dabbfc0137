#include "platform/services/network_monitor_connectivity.h"

#include <giomm.h>

#include "platform/async/error_hook.h"
#include "platform/log/log.h"

namespace quorlen::services {

NetworkMonitorConnectivity::NetworkMonitorConnectivity()
    : NetworkMonitorConnectivity(Gio::NetworkMonitor::get_default(), ConnectivityClassifier()) {}

NetworkMonitorConnectivity::NetworkMonitorConnectivity(Glib::RefPtr<Gio::NetworkMonitor> monitor,
                                                       ConnectivityClassifier classifier)
    : monitor_(std::move(monitor)), classifier_(std::move(classifier)) {
  last_ = current(monitor_->get_network_available());
  connection_ = monitor_->signal_network_changed().connect(
      [this](bool available) { async::guardCallback("network monitor", [&] { networkChanged(available); }); });
}

NetworkMonitorConnectivity::~NetworkMonitorConnectivity() { connection_.disconnect(); }

async::Task<ConnectivityResult> NetworkMonitorConnectivity::check() {
  co_return current(monitor_->get_network_available());
}

ConnectivityResult NetworkMonitorConnectivity::current(bool available) const {
  return available ? classifier_.classify() : ConnectivityResult::None;
}

void NetworkMonitorConnectivity::networkChanged(bool available) {
  // The monitor fires for every route change; listeners hear only real ones.
  const auto result = current(available);
  if (result == last_) return;
  last_ = result;
  log::info("Connectivity: " + std::string(connectivityName(result)));
  emitChanged(result);
}

}  // namespace quorlen::services
