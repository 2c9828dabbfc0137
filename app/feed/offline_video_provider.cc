/*
 * Holds the offline state that pages read and drives the video store and the history replay from
 * it. Construction subscribes to connectivity changes and spawns start(), which settles the first
 * connectivity value, loads the stored list and then asks for a replay if there is a connection. A
 * download or deletion is split in two: the public method spawns the work in tasks_ and waits on a
 * flag, and the run method calls the store, updates the state, sets the flag and wakes the
 * waiters. Listeners are notified after state changes.
 */
#include "app/feed/offline_video_provider.h"

#include "app/feed/offline_sync_service.h"
#include "app/feed/offline_video_service.h"
#include "platform/log/log.h"
#include "platform/services/network_monitor_connectivity.h"

namespace quorlen::app {

OfflineVideoProvider::OfflineVideoProvider(services::OfflineVideoService& store, services::OfflineSyncService& sync,
                                           std::shared_ptr<services::Connectivity> connectivity)
    : store_(store), sync_(sync), source_(std::move(connectivity)) {
  if (!source_) source_ = std::make_shared<services::NetworkMonitorConnectivity>();
  // Followed from the start: a change reported while the first check runs
  // is newer than its answer.
  changes_ = source_->onChanged([this](services::ConnectivityResult result) { onConnectivity(result); });
  tasks_.spawn(start());
}

// A sigc::connection does not disconnect when destroyed, and the shared source can outlive this
// object, so the handler that captures `this` is removed here.
OfflineVideoProvider::~OfflineVideoProvider() { changes_.disconnect(); }

void OfflineVideoProvider::dispose() { changes_.disconnect(); }

async::Task<void> OfflineVideoProvider::start() {
  // A check that throws leaves this value, so a failed first check counts as offline.
  services::ConnectivityResult result = services::ConnectivityResult::None;
  try {
    std::shared_ptr<services::Connectivity> source = source_;
    result = co_await source->check();
  } catch (const std::exception& e) {
    log::error(std::string("Error checking connectivity: ") + e.what());
  }
  if (!connectivity_) {
    connectivity_ = result;
    notifyListeners();
  }
  co_await loadDownloadedVideos();
  started_ = true;
  // A change during the load may already have asked for a replay; the sync service then runs one
  // more round after it instead of two at once.
  if (connectivity_ != services::ConnectivityResult::None) replay();
}

void OfflineVideoProvider::onConnectivity(services::ConnectivityResult result) {
  // An unset value counts as no connection, so a first report of a connection replays at once,
  // while a switch between two connections does not.
  const services::ConnectivityResult previous = connectivity_.value_or(services::ConnectivityResult::None);
  connectivity_ = result;
  notifyListeners();
  if (previous == services::ConnectivityResult::None && result != services::ConnectivityResult::None) replay();
}

void OfflineVideoProvider::replay() { tasks_.spawn(sync_.syncPendingAttempts()); }

std::optional<double> OfflineVideoProvider::getProgress(const std::string& videoId) const {
  auto it = downloadProgress_.find(videoId);
  if (it == downloadProgress_.end()) return std::nullopt;
  return it->second;
}

void OfflineVideoProvider::clearError() {
  errorMessage_.reset();
  notifyListeners();
}

async::Task<void> OfflineVideoProvider::loadDownloadedVideos() {
  isLoading_ = true;
  errorMessage_.reset();
  notifyListeners();
  try {
    std::vector<nlohmann::ordered_json> videos = co_await store_.getDownloadedVideos();
    // Reached only after the read has succeeded, so a failed load keeps the previous list and ids.
    // Entries without a string id stay listed but do not count toward the limit.
    downloadedIds_.clear();
    for (const auto& entry : videos) {
      auto id = entry.find("id");
      if (id != entry.end() && id->is_string()) downloadedIds_.insert(id->get<std::string>());
    }
    downloadedVideos_ = std::move(videos);
  } catch (const std::exception& e) {
    errorMessage_ = std::string("Erro ao carregar downloads: ") + e.what();
  }
  isLoading_ = false;
  notifyListeners();
}

// ---- Downloads and deletions ----------------------------------------------------

async::Task<void> OfflineVideoProvider::untilDone(std::shared_ptr<bool> done) {
  while (!*done) co_await ended_.wait();
}

async::Task<void> OfflineVideoProvider::downloadVideo(std::string videoId, std::string url,
                                                      nlohmann::ordered_json details) {
  if (downloadProgress_.contains(videoId)) co_return;
  // The union counts a stored video that is being downloaded again once: stored a, b, c, d with d
  // and e running makes 5, and a further request is refused. Nothing suspends between this check
  // and the slot taken below, so two requests cannot both get the last place.
  std::set<std::string> counted = downloadedIds_;
  for (const auto& [id, progress] : downloadProgress_) counted.insert(id);
  if (counted.size() >= kStorageLimit) {
    errorMessage_ = "Limite de cota atingido! Você só pode ter até 5 vídeos baixados simultaneamente.";
    notifyListeners();
    co_return;
  }
  downloadProgress_[videoId] = 0.0;
  errorMessage_.reset();
  notifyListeners();
  // ended_ is shared by downloads and deletions, so a wake may belong to another task; this flag
  // tells the caller that its own has ended.
  auto done = std::make_shared<bool>(false);
  tasks_.spawn(runDownload(done, std::move(videoId), std::move(url), std::move(details)));
  co_await untilDone(done);
}

async::Task<void> OfflineVideoProvider::runDownload(std::shared_ptr<bool> done, std::string videoId, std::string url,
                                                    nlohmann::ordered_json details) {
  // The holder's scope owns this task: the callback never outlives the holder.
  services::OfflineVideoService::Progress progress = [this, videoId](double fraction) {
    downloadProgress_[videoId] = fraction;
    notifyListeners();
  };
  std::string failure;
  bool failed = false;
  try {
    async::Task<void> downloading =
        store_.downloadAndEncryptVideo(videoId, std::move(url), std::move(details), std::move(progress));
    co_await downloading;
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  }
  downloadProgress_.erase(videoId);
  // A failure does not reload the list, because loadDownloadedVideos() clears errorMessage_ and
  // would wipe the message set here.
  if (failed) {
    errorMessage_ = "Erro ao baixar vídeo: " + failure;
    notifyListeners();
  } else {
    co_await loadDownloadedVideos();
  }
  *done = true;
  ended_.wakeAll();
}

async::Task<void> OfflineVideoProvider::deleteDownload(std::string videoId) {
  auto done = std::make_shared<bool>(false);
  tasks_.spawn(runDelete(done, std::move(videoId)));
  co_await untilDone(done);
}

async::Task<void> OfflineVideoProvider::runDelete(std::shared_ptr<bool> done, std::string videoId) {
  try {
    async::Task<void> deleting = store_.deleteDownload(std::move(videoId));
    co_await deleting;
    // The reload handles store errors itself, so the message below is about the deletion.
    co_await loadDownloadedVideos();
  } catch (const std::exception& e) {
    errorMessage_ = std::string("Erro ao deletar download: ") + e.what();
    notifyListeners();
  }
  *done = true;
  // The flag is set before the wake, since a woken waiter tests it and would otherwise wait again.
  ended_.wakeAll();
}

}  // namespace quorlen::app
