#pragma once

#include "platform/async/task.h"

namespace quorlen::services {

// The start-up clean-up of the offline library: plain video copies an
// earlier run left behind. Part of the app module, not the home library,
// so it runs at every start whoever signs in.
class PlainCopySweep {
 public:
  // Removes every plain copy; never fails (logs).
  static async::Task<void> run();
};

}  // namespace quorlen::services
