#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/connectivity.h"

namespace quorlen::services {

// Names the kind of link behind the default route, from the kernel's route
// tables (<procNet>/route, then <procNet>/ipv6_route; main table only) and
// the interface's entry under <sysClassNet>. Plain file reads of procfs and
// sysfs, quick enough for the main loop. Tests point both roots at a
// temporary tree.
class ConnectivityClassifier {
 public:
  explicit ConnectivityClassifier(std::filesystem::path procNet = "/proc/net",
                                  std::filesystem::path sysClassNet = "/sys/class/net");

  // Assumes the network is available: gives Other when no default route is
  // found (policy routing, routes in other tables).
  ConnectivityResult classify() const;

  // The interface of the default route with the lowest metric; IPv4 first.
  std::optional<std::string> defaultRouteInterface() const;
  ConnectivityResult classifyInterface(const std::string& name) const;

 private:
  std::optional<std::string> ipv4DefaultInterface() const;
  std::optional<std::string> ipv6DefaultInterface() const;

  std::filesystem::path procNet_;
  std::filesystem::path sysClassNet_;
};

}  // namespace quorlen::services
