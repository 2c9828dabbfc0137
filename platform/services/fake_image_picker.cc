/*
 * Logs each call's options before looking at the queue, so cancelled picks are recorded too;
 * queued answers come out oldest first.
 */
#include "platform/services/fake_image_picker.h"

namespace quorlen::services {

async::Task<std::optional<std::filesystem::path>> FakeImagePicker::pickImage(ImagePickOptions options) {
  requests_.push_back(std::move(options));
  if (answers_.empty()) co_return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  co_return answer;
}

}  // namespace quorlen::services
