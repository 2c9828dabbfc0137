/*
 * Uploads queued videos through a few coroutine workers and then registers the finished ones in a
 * single commit. A run takes a snapshot of the takeable items, its workers share one cursor into
 * it, and results are written onto the items themselves, where the commit step finds them. Two
 * flags divide the lifecycle: isRunning_ lets workers take more items and drops on a cancel, while
 * runActive_ lasts until the commit has ended and bars a second run. No mutex guards this state,
 * so workers and callbacks have to run on one thread.
 */
#include "app/creation/batch_upload_queue.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/services/storage_service.h"
#include "app/core/services/video_service.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

constexpr const char* kBatchNoDataText = "Arquivo sem dados para upload.";

// The token is checked besides the status: removeItem() cancels the token but leaves the status as
// it was, and a pending entry in a snapshot must still be skipped.
bool isBatchTakeable(const BatchUploadItem& item) {
  return (item.status == BatchItemStatus::pending || item.status == BatchItemStatus::failed) &&
         !item.cancelToken->isCancelled();
}

// Both optionals are required because batchCommitEntry() dereferences them without checking.
bool isBatchCommittable(const BatchUploadItem& item) {
  return item.status == BatchItemStatus::uploaded && !item.committed && item.publicId && item.url;
}

nlohmann::ordered_json batchCommitEntry(const BatchUploadItem& item,
                                        const std::optional<std::string>& defaultDepartment,
                                        const std::vector<std::string>& defaultTags) {
  nlohmann::ordered_json entry;
  entry["public_id"] = *item.publicId;
  entry["titulo"] = item.title;
  entry["url"] = *item.url;
  // An item's own tags replace the defaults instead of adding to them: with defaults a and b, an
  // item tagged c is sent with c alone.
  entry["tags"] = item.tags.empty() ? defaultTags : item.tags;
  // Ends up with zero or one name; an empty department string counts as unset and falls back to
  // the default.
  auto departments = nlohmann::ordered_json::array();
  if (item.department && !item.department->empty()) {
    departments.push_back(*item.department);
  } else if (defaultDepartment && !defaultDepartment->empty()) {
    departments.push_back(*defaultDepartment);
  }
  entry["targetedDepartments"] = std::move(departments);
  return entry;
}

}  // namespace

// State shared by the workers of one run. `next` indexes the first snapshot entry not yet taken,
// and `generation` is the queue's value at the start, compared again when the commit ends.
struct BatchUploadQueue::Run {
  std::string batchId;
  std::optional<std::string> defaultDepartment;
  std::vector<std::string> defaultTags;
  bool isVisible = false;
  std::uint64_t generation = 0;
  std::vector<ItemPtr> snapshot;
  std::size_t next = 0;
};

BatchUploadQueue::BatchUploadQueue(std::shared_ptr<services::StorageService> storage,
                                   std::shared_ptr<services::VideoService> videos, async::Clock& clock)
    : storage_(std::move(storage)), videos_(std::move(videos)), clock_(&clock) {}

void BatchUploadQueue::addItems(std::vector<ItemPtr> newItems) {
  for (auto& item : newItems) {
    // Null entries are dropped here, so the other methods can dereference items without checking.
    if (item) items_.push_back(std::move(item));
  }
  isCommitted_ = false;
  notifyListeners();
}

void BatchUploadQueue::removeItem(const std::string& id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const ItemPtr& item) { return item->id == id; });
  if (it == items_.end()) return;
  // A copy is kept because erase() destroys the queue's own pointer while the token is still
  // needed.
  ItemPtr item = *it;
  items_.erase(it);
  item->cancelToken->cancel();
  notifyListeners();
}

void BatchUploadQueue::cancelAll() {
  // Running is cleared first: a transfer that ends inside its token's
  // callback must not let its worker take the next item.
  isRunning_ = false;
  // Tokens are cancelled in a second pass over a copy, so a callback that runs inside cancel()
  // cannot disturb the loop over items_ and finds the statuses already settled.
  std::vector<ItemPtr> affected;
  for (const auto& item : items_) {
    if (item->status == BatchItemStatus::uploading || item->status == BatchItemStatus::pending) {
      item->status = BatchItemStatus::cancelled;
      affected.push_back(item);
    }
  }
  for (const auto& item : affected) item->cancelToken->cancel();
  notifyListeners();
}

void BatchUploadQueue::clear() {
  cancelAll();
  items_.clear();
  isRunning_ = false;
  isCommitted_ = false;
  batchId_.reset();
  ++generation_;
  notifyListeners();
}

async::Task<void> BatchUploadQueue::startBatchUpload(std::optional<std::string> defaultDepartment,
                                                     std::vector<std::string> defaultTags, bool isVisible) {
  if (isRunning_ || !canStart()) co_return;
  // The run keeps the queue (and through it the services) alive to its end.
  std::shared_ptr<BatchUploadQueue> self = shared_from_this();
  auto run = std::make_shared<Run>();
  // Each run's id is new, also for two runs within one millisecond.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->wallNow().time_since_epoch()).count();
  // With a last value of 1000 and a clock still at 1000, or set back to 990, the new value is
  // 1001.
  if (millis <= lastBatchMillis_) millis = lastBatchMillis_ + 1;
  lastBatchMillis_ = millis;
  run->batchId = "batch_" + std::to_string(millis);
  run->defaultDepartment = std::move(defaultDepartment);
  run->defaultTags = std::move(defaultTags);
  run->isVisible = isVisible;
  run->generation = generation_;
  for (const auto& item : items_) {
    if (isBatchTakeable(*item)) run->snapshot.push_back(item);
  }
  isRunning_ = true;
  runActive_ = true;
  batchId_ = run->batchId;
  notifyListeners();

  std::vector<async::Task<void>> workers;
  // Five items start three workers and two items start two. An empty snapshot starts none and goes
  // straight to the commit, which is how uploaded items left by a failed commit get another try.
  const std::size_t workerCount = std::min(kMaxConcurrentUploads, run->snapshot.size());
  for (std::size_t i = 0; i < workerCount; ++i) workers.push_back(worker(run));
  for (auto& running : workers) co_await running;

  auto committing = commit(run);
  co_await committing;

  runActive_ = false;
  isRunning_ = false;
  notifyListeners();
}

async::Task<void> BatchUploadQueue::worker(std::shared_ptr<Run> run) {
  while (isRunning_ && run->next < run->snapshot.size()) {
    // Nothing suspends between the bounds check and the increment, so two workers cannot take the
    // same entry.
    ItemPtr item = run->snapshot[run->next++];
    // Cancelled or removed since the snapshot, or already handled.
    if (!isBatchTakeable(*item)) continue;
    auto uploading = upload(item);
    co_await uploading;
  }
}

async::Task<void> BatchUploadQueue::upload(ItemPtr item) {
  item->status = BatchItemStatus::uploading;
  item->progress = 0.0;
  item->error.reset();
  notifyListeners();

  std::optional<services::StorageService::UploadResult> result;
  std::optional<std::string> failure;
  try {
    std::error_code ec;
    // The file may have been emptied since it was picked, so its size on disk is checked next to
    // the recorded one.
    const auto size = std::filesystem::file_size(item->path, ec);
    // A file that cannot be read is left to the upload, whose error names it.
    if (item->size == 0 || (!ec && size == 0)) throw std::runtime_error(kBatchNoDataText);
    // Held weakly, so a progress callback does not extend the queue's life; the status check drops
    // reports that arrive after a cancel.
    std::weak_ptr<BatchUploadQueue> weak = weak_from_this();
    services::StorageService::Progress onProgress = [weak, item](double fraction) {
      auto queue = weak.lock();
      if (!queue || item->status != BatchItemStatus::uploading) return;
      item->progress = fraction;
      queue->progress_.emit(item);
    };
    auto uploading = storage_->uploadWithProgress(item->path, std::move(onProgress), item->cancelToken);
    result = co_await uploading;
  } catch (const std::exception& e) {
    // The exception ends here as a failed status, so one bad file does not stop its worker or the
    // run.
    failure = e.what();
  }

  // An upload that answers after its cancel stays out of the batch: the user
  // was told it would not be published.
  if (item->cancelToken->isCancelled()) {
    item->status = BatchItemStatus::cancelled;
    item->error.reset();
  } else if (result) {
    item->publicId = (*result)["public_id"];
    item->url = (*result)["url"];
    item->status = BatchItemStatus::uploaded;
    item->progress = 1.0;
  } else {
    item->status = BatchItemStatus::failed;
    item->error = "Exception: " + failure.value_or("");
  }
  notifyListeners();
}

async::Task<void> BatchUploadQueue::commit(std::shared_ptr<Run> run) {
  std::vector<ItemPtr> held;
  std::vector<nlohmann::ordered_json> entries;
  // Goes over items_ and not the snapshot: this picks up uploads whose earlier commit failed and
  // leaves out items removed during the run.
  for (const auto& item : items_) {
    if (!isBatchCommittable(*item)) continue;
    held.push_back(item);
    entries.push_back(batchCommitEntry(*item, run->defaultDepartment, run->defaultTags));
  }
  if (held.empty()) co_return;

  bool confirmed = false;
  try {
    auto committing = videos_->commitBatchUpload(run->batchId, run->defaultDepartment, run->defaultTags, run->isVisible,
                                                 std::move(entries));
    // None: signed out, nothing was sent.
    confirmed = (co_await committing).has_value();
  } catch (const std::exception& e) {
    log::error(std::string("Error committing batch videos: ") + e.what());
  }
  if (confirmed) {
    for (const auto& item : held) item->committed = true;
  }
  // A cleared queue holds other items now; the reply is not about them.
  if (run->generation == generation_) isCommitted_ = confirmed;
}

// An unweighted mean, whatever the file sizes: items at 1.0, 0.5 and 0 give 0.5. A failed item
// counts with the fraction it had reached.
double BatchUploadQueue::overallProgress() const {
  if (items_.empty()) return 0.0;
  double sum = 0.0;
  for (const auto& item : items_) sum += item->progress;
  return sum / static_cast<double>(items_.size());
}

bool BatchUploadQueue::isAllCompleted() const {
  return !items_.empty() && std::all_of(items_.begin(), items_.end(),
                                        [](const ItemPtr& item) { return item->status == BatchItemStatus::uploaded; });
}

bool BatchUploadQueue::hasWork() const {
  return std::any_of(items_.begin(), items_.end(),
                     [](const ItemPtr& item) { return isBatchTakeable(*item) || isBatchCommittable(*item); });
}

std::size_t BatchUploadQueue::count(BatchItemStatus status) const {
  return static_cast<std::size_t>(
      std::count_if(items_.begin(), items_.end(), [status](const ItemPtr& item) { return item->status == status; }));
}

}  // namespace quorlen::app
