#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/feed/offline_waiters.h"
#include "platform/async/task_scope.h"
#include "platform/services/connectivity.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class OfflineVideoService;
class OfflineSyncService;
}  // namespace quorlen::services

namespace quorlen::app {

// The one offline state of the run: connectivity, the stored videos, download
// progress per video and the last offline error. Replays the offline history
// queue once its start ends online and at every change from no connection to
// some. Downloads and deletions run in the holder's own scope, so a page that
// started one may close; the tasks returned only wait for them.
class OfflineVideoProvider : public ui::ChangeNotifier {
 public:
  static constexpr std::size_t kStorageLimit = 5;

  // Without a connectivity source, the desktop's network monitor.
  OfflineVideoProvider(services::OfflineVideoService& store, services::OfflineSyncService& sync,
                       std::shared_ptr<services::Connectivity> connectivity = nullptr);
  ~OfflineVideoProvider() override;

  // The last result of the connectivity source; none until its first check
  // has answered, which readers take as online. ConnectivityResult::None
  // means offline.
  std::optional<services::ConnectivityResult> connectivity() const { return connectivity_; }
  // The start (first check, first load) has ended.
  bool isStarted() const { return started_; }
  bool isLoading() const { return isLoading_; }
  const std::vector<nlohmann::ordered_json>& downloadedVideos() const { return downloadedVideos_; }
  const std::set<std::string>& downloadedIds() const { return downloadedIds_; }
  const std::map<std::string, double>& downloadProgress() const { return downloadProgress_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }

  // Virtual so that page tests can set what the page reads.
  virtual bool isDownloaded(const std::string& videoId) const { return downloadedIds_.contains(videoId); }
  // The fraction of a running download, or none.
  virtual std::optional<double> getProgress(const std::string& videoId) const;

  async::Task<void> loadDownloadedVideos();
  // Running downloads count toward the limit of five, beside stored videos;
  // a second request for a running download changes nothing.
  virtual async::Task<void> downloadVideo(std::string videoId, std::string url, nlohmann::ordered_json details);
  virtual async::Task<void> deleteDownload(std::string videoId);
  void clearError();
  // Stops following connectivity changes.
  void dispose();

  services::OfflineVideoService& store() { return store_; }
  services::OfflineSyncService& sync() { return sync_; }

 private:
  async::Task<void> start();
  void onConnectivity(services::ConnectivityResult result);
  void replay();
  async::Task<void> runDownload(std::shared_ptr<bool> done, std::string videoId, std::string url,
                                nlohmann::ordered_json details);
  async::Task<void> runDelete(std::shared_ptr<bool> done, std::string videoId);
  async::Task<void> untilDone(std::shared_ptr<bool> done);

  services::OfflineVideoService& store_;
  services::OfflineSyncService& sync_;
  std::shared_ptr<services::Connectivity> source_;
  std::optional<services::ConnectivityResult> connectivity_;
  bool started_ = false;
  bool isLoading_ = false;
  std::vector<nlohmann::ordered_json> downloadedVideos_;
  std::set<std::string> downloadedIds_;
  std::map<std::string, double> downloadProgress_;
  std::optional<std::string> errorMessage_;
  sigc::connection changes_;
  services::OfflineWaiters ended_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
