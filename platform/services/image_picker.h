#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/async/task.h"

namespace quorlen::services {

// Size and quality hints of the caller. The desktop picker hands back the
// original file: images are neither resized nor recompressed.
struct ImagePickOptions {
  std::string title;
  std::string filterName = "Imagens";
  std::optional<int> maxWidth;
  std::optional<int> maxHeight;
  std::optional<int> quality;  // 0–100
};

// Picks one image from the user's files; nullopt when cancelled.
class ImagePicker {
 public:
  virtual ~ImagePicker() = default;
  virtual async::Task<std::optional<std::filesystem::path>> pickImage(ImagePickOptions options) = 0;
};

}  // namespace quorlen::services
