#pragma once

#include <deque>
#include <vector>

#include "platform/services/image_picker.h"

namespace quorlen::services {

// Answers picks from a queue (nullopt, or an empty queue: cancelled) and
// records the options of each call.
class FakeImagePicker final : public ImagePicker {
 public:
  void queueAnswer(std::optional<std::filesystem::path> path) { answers_.push_back(std::move(path)); }
  const std::vector<ImagePickOptions>& requests() const { return requests_; }

  async::Task<std::optional<std::filesystem::path>> pickImage(ImagePickOptions options) override;

 private:
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<ImagePickOptions> requests_;
};

}  // namespace quorlen::services
