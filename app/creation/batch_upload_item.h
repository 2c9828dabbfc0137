#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/services/cancellation_token.h"
#include "app/creation/batch_item_status.h"

namespace quorlen::app {

// One video of a batch: the queue and the batch page change its fields in
// place. The file stays on disk and is streamed when uploaded, so a batch of
// long training videos never sits in memory. Shared between the queue and
// the run that uploads it, so removing it mid-transfer is safe.
class BatchUploadItem {
 public:
  // A pending item with progress 0 and a token of its own. `size` is the
  // file's size in bytes when it was picked.
  BatchUploadItem(std::string id, std::filesystem::path path, std::uint64_t size, std::string title,
                  std::optional<std::string> department, std::vector<std::string> tags);

  // The file's name as shown and sent.
  std::string fileName() const;

  std::string id;
  std::filesystem::path path;
  std::uint64_t size;
  std::string title;
  std::optional<std::string> department;
  std::vector<std::string> tags;

  BatchItemStatus status = BatchItemStatus::pending;
  // Of the current or last attempt, 0 to 1.
  double progress = 0.0;
  std::optional<std::string> error;
  std::optional<std::string> publicId;
  std::optional<std::string> url;
  // Set once a commit that held this item got the backend's reply, so later
  // runs do not register the same video again.
  bool committed = false;
  // Used for every attempt; once cancelled, the item is never taken again.
  std::shared_ptr<services::CancellationToken> cancelToken;
};

}  // namespace quorlen::app
