/*
 * Builds a queue item by moving the caller's strings and lists in and creating a fresh
 * cancellation token, so that cancelling this item leaves others alone; the display name is
 * derived from the path on demand.
 */
#include "app/creation/batch_upload_item.h"

namespace quorlen::app {

BatchUploadItem::BatchUploadItem(std::string id, std::filesystem::path path, std::uint64_t size, std::string title,
                                 std::optional<std::string> department, std::vector<std::string> tags)
    : id(std::move(id)),
      path(std::move(path)),
      size(size),
      title(std::move(title)),
      department(std::move(department)),
      tags(std::move(tags)),
      cancelToken(std::make_shared<services::CancellationToken>()) {}

std::string BatchUploadItem::fileName() const { return path.filename().string(); }

}  // namespace quorlen::app
