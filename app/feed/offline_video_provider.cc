#include "app/feed/offline_video_provider.h"

#include "platform/log/log.h"
#include "platform/services/network_monitor_connectivity.h"

namespace quorlen::app {

OfflineVideoProvider::OfflineVideoProvider(services::OfflineVideoService& store, services::OfflineSyncService& sync,
                                           std::shared_ptr<services::Connectivity> connectivity)
    : store_(store), sync_(sync), source_(std::move(connectivity)) {
  if (!source_) source_ = std::make_shared<services::NetworkMonitorConnectivity>();
  changes_ = source_->onChanged([this](services::ConnectivityResult result) {
    connectivity_ = result;
    notifyListeners();
  });
  auto check = [](OfflineVideoProvider* self, std::shared_ptr<services::Connectivity> source) -> async::Task<void> {
    services::ConnectivityResult result = services::ConnectivityResult::None;
    try {
      result = co_await source->check();
    } catch (const std::exception& e) {
      log::error(std::string("Error checking connectivity: ") + e.what());
    }
    // A change reported while the check ran is newer.
    if (!self->connectivity_) {
      self->connectivity_ = result;
      self->notifyListeners();
    }
  };
  tasks_.spawn(check(this, source_));
}

OfflineVideoProvider::~OfflineVideoProvider() { changes_.disconnect(); }

bool OfflineVideoProvider::isDownloaded(const std::string&) const { return false; }

std::optional<double> OfflineVideoProvider::getProgress(const std::string&) const { return std::nullopt; }

async::Task<void> OfflineVideoProvider::downloadVideo(std::string, std::string, nlohmann::json) { co_return; }

async::Task<void> OfflineVideoProvider::deleteDownload(std::string) { co_return; }

}  // namespace quorlen::app
