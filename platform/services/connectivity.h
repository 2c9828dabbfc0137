#pragma once

#include <string_view>

#include <sigc++/sigc++.h>

#include "platform/async/task.h"

namespace quorlen::services {

enum class ConnectivityResult { None, Wifi, Ethernet, Mobile, Vpn, Bluetooth, Other };

constexpr std::string_view connectivityName(ConnectivityResult result) {
  switch (result) {
    case ConnectivityResult::None:
      return "none";
    case ConnectivityResult::Wifi:
      return "wifi";
    case ConnectivityResult::Ethernet:
      return "ethernet";
    case ConnectivityResult::Mobile:
      return "mobile";
    case ConnectivityResult::Vpn:
      return "vpn";
    case ConnectivityResult::Bluetooth:
      return "bluetooth";
    case ConnectivityResult::Other:
      return "other";
  }
  return "other";
}

// What kind of link the machine would use to reach the network. This is a
// hint for the UI (offline mode): a link can be up with no internet behind
// it, so the outcome of a real request is always the truth.
class Connectivity {
 public:
  virtual ~Connectivity() = default;

  virtual async::Task<ConnectivityResult> check() = 0;

  // Called on the main loop whenever the result changes (not for repeats).
  sigc::connection onChanged(sigc::slot<void(ConnectivityResult)> slot) { return changed_.connect(std::move(slot)); }

 protected:
  void emitChanged(ConnectivityResult result) { changed_.emit(result); }

 private:
  sigc::signal<void(ConnectivityResult)> changed_;
};

}  // namespace quorlen::services
