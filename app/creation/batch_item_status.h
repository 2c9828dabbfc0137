#pragma once

#include <string>

namespace quorlen::app {

// Upload state of one queued video, in this order.
enum class BatchItemStatus { pending, uploading, uploaded, failed, cancelled };

// "BatchItemStatus." followed by the value's name.
std::string toString(BatchItemStatus status);

}  // namespace quorlen::app
