/*
 * Maps an upload state to a fixed identifier string. The switch has no default, so a value outside
 * the enumeration falls through to the unknown result at the end.
 */
#include "app/creation/batch_item_status.h"

namespace quorlen::app {

std::string toString(BatchItemStatus status) {
  switch (status) {
    case BatchItemStatus::pending:
      return "BatchItemStatus.pending";
    case BatchItemStatus::uploading:
      return "BatchItemStatus.uploading";
    case BatchItemStatus::uploaded:
      return "BatchItemStatus.uploaded";
    case BatchItemStatus::failed:
      return "BatchItemStatus.failed";
    case BatchItemStatus::cancelled:
      return "BatchItemStatus.cancelled";
  }
  return "BatchItemStatus.unknown";
}

}  // namespace quorlen::app
