#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/creation/batch_upload_item.h"
#include "platform/async/clock.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class StorageService;
class VideoService;
}  // namespace quorlen::services

namespace quorlen::app {

// The batch page's queue of videos: a run uploads every pending or failed
// item, at most three at a time, streamed from disk, then registers on the
// backend, in one commit, the uploaded items no earlier commit holds.
//
// Held in a std::shared_ptr (create it with std::make_shared): a run keeps
// the queue and its services alive, so a page closed mid-run still ends in
// the commit, and its later notifications reach nobody. After cancelAll() or
// clear() the old run's last transfers and commit finish in the background;
// until they have, no new run starts (isBusy()).
class BatchUploadQueue : public ui::ChangeNotifier, public std::enable_shared_from_this<BatchUploadQueue> {
 public:
  using ItemPtr = std::shared_ptr<BatchUploadItem>;

  static constexpr std::size_t kMaxConcurrentUploads = 3;

  BatchUploadQueue(std::shared_ptr<services::StorageService> storage, std::shared_ptr<services::VideoService> videos,
                   async::Clock& clock = async::Clock::system());

  // Appended in order; items added during a run wait for the next one.
  void addItems(std::vector<ItemPtr> newItems);
  // Cancels the first item with this id and drops it; an unknown id changes
  // nothing.
  void removeItem(const std::string& id);
  // One run with the batch's defaults. Does nothing while a run or its tail
  // goes on, or with an empty queue. Completes after the commit; never
  // throws.
  async::Task<void> startBatchUpload(std::optional<std::string> defaultDepartment, std::vector<std::string> defaultTags,
                                     bool isVisible);
  // Cancels every pending and uploading item and ends the running state.
  void cancelAll();
  // cancelAll(), then forgets every item and the last run.
  void clear();

  // The queue's own items (not copies), in the order added.
  std::vector<ItemPtr> items() const { return items_; }
  bool isRunning() const { return isRunning_; }
  // A run, or the tail of a cancelled one, has not ended yet.
  bool isBusy() const { return runActive_; }
  // The last commit got the backend's reply.
  bool isCommitted() const { return isCommitted_; }
  const std::optional<std::string>& batchId() const { return batchId_; }

  std::size_t completedCount() const { return count(BatchItemStatus::uploaded); }
  std::size_t uploadingCount() const { return count(BatchItemStatus::uploading); }
  std::size_t failedCount() const { return count(BatchItemStatus::failed); }
  bool hasFailures() const { return failedCount() > 0; }
  // 0 for an empty queue.
  double overallProgress() const;
  // Not empty and every item uploaded.
  bool isAllCompleted() const;
  // Something a run would do: an item to upload, or an uploaded one that no
  // commit holds yet.
  bool hasWork() const;
  // A start would run now.
  bool canStart() const { return !runActive_ && hasWork(); }

  // An uploading item's progress moved. Emitted once per block written, so
  // it does not go through the listeners: a page updates that item's bar.
  sigc::signal<void(const ItemPtr&)>& signalProgress() { return progress_; }

 private:
  struct Run;

  async::Task<void> worker(std::shared_ptr<Run> run);
  async::Task<void> upload(ItemPtr item);
  async::Task<void> commit(std::shared_ptr<Run> run);
  std::size_t count(BatchItemStatus status) const;

  std::shared_ptr<services::StorageService> storage_;
  std::shared_ptr<services::VideoService> videos_;
  async::Clock* clock_;
  std::vector<ItemPtr> items_;
  bool isRunning_ = false;
  bool runActive_ = false;
  bool isCommitted_ = false;
  std::optional<std::string> batchId_;
  // Bumped by clear(): a run that ends after it must not mark the new list.
  std::uint64_t generation_ = 0;
  std::int64_t lastBatchMillis_ = 0;
  sigc::signal<void(const ItemPtr&)> progress_;
};

}  // namespace quorlen::app
