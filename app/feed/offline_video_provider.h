#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/task_scope.h"
#include "platform/services/connectivity.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class OfflineVideoService;
class OfflineSyncService;
}  // namespace quorlen::services

namespace quorlen::app {

// The one offline state of the run: connectivity, the stored videos, download
// progress per video and the last offline error. Starts empty.
class OfflineVideoProvider : public ui::ChangeNotifier {
 public:
  // Without a connectivity source, the desktop's network monitor.
  OfflineVideoProvider(services::OfflineVideoService& store, services::OfflineSyncService& sync,
                       std::shared_ptr<services::Connectivity> connectivity = nullptr);
  ~OfflineVideoProvider() override;

  // The last result of the connectivity source; none until its first check
  // has answered. ConnectivityResult::None means offline.
  std::optional<services::ConnectivityResult> connectivity() const { return connectivity_; }
  virtual bool isDownloaded(const std::string& videoId) const;
  // The fraction of a running download of the video, or none.
  virtual std::optional<double> getProgress(const std::string& videoId) const;
  // Starts and follows a download; `details` is the video's JSON form.
  virtual async::Task<void> downloadVideo(std::string videoId, std::string url, nlohmann::json details);
  virtual async::Task<void> deleteDownload(std::string videoId);
  services::OfflineVideoService& store() { return store_; }
  services::OfflineSyncService& sync() { return sync_; }

 private:
  services::OfflineVideoService& store_;
  services::OfflineSyncService& sync_;
  std::shared_ptr<services::Connectivity> source_;
  std::optional<services::ConnectivityResult> connectivity_;
  sigc::connection changes_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
