#include "platform/services/network_monitor_connectivity.h"

#include <giomm.h>

#include "platform/async/error_hook.h"
#include "platform/log/log.h"

namespace quorlen::services {

namespace {

// GIO's monitor is a process-wide singleton that GIO keeps one reference to.
// giomm 2.66's NetworkMonitor::get_default() hands that reference to its
// RefPtr without taking one of its own, so the first holder to let go
// destroyed GIO's monitor and the next one was given a dangling pointer.
Glib::RefPtr<Gio::NetworkMonitor> defaultMonitor() {
  return Glib::wrap(g_network_monitor_get_default(), /*take_copy=*/true);
}

}  // namespace

NetworkMonitorConnectivity::NetworkMonitorConnectivity()
    : NetworkMonitorConnectivity(defaultMonitor(), ConnectivityClassifier()) {}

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
