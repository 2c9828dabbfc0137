/*
 * Unlinks what the plain-copy directory holds in work handed to async::offload, then logs the
 * count; a failed listing or deletion is logged in run() and not passed on.
 */
#include "app/feed/plain_copy_sweep.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <glib.h>
#include <glib/gstdio.h>

#include "app/feed/offline_file_names.h"
#include "platform/async/offload.h"
#include "platform/log/log.h"

namespace quorlen::services {

async::Task<void> PlainCopySweep::run() {
  try {
    auto work = [] {
      int removed = 0;
      for (const auto& entry : std::filesystem::directory_iterator(OfflineFileNames::plainDirectory())) {
        // A file that vanished meanwhile (ENOENT) is no failure and still counts; other errors end
        // the sweep there, leaving later entries in place.
        if (g_unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
          throw std::runtime_error("Cannot delete " + entry.path().string() + ": " + g_strerror(errno));
        }
        ++removed;
      }
      return removed;
    };
    const int removed = co_await async::offload(std::move(work));
    if (removed > 0) log::info("Removed " + std::to_string(removed) + " plain video copies left by an earlier run");
  } catch (const std::exception& e) {
    log::error(std::string("Error sweeping plain video copies: ") + e.what());
  }
}

}  // namespace quorlen::services
