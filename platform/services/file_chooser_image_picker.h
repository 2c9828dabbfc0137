#pragma once

#include "platform/services/file_chooser.h"
#include "platform/services/image_picker.h"

namespace quorlen::services {

// The open dialog limited to PNG, JPEG, WebP and GIF images. The chooser must
// outlive the picker.
class FileChooserImagePicker final : public ImagePicker {
 public:
  explicit FileChooserImagePicker(FileChooser& chooser);

  async::Task<std::optional<std::filesystem::path>> pickImage(ImagePickOptions options) override;

  static FileFilter imageFilter(std::string name);

 private:
  FileChooser& chooser_;
};

}  // namespace quorlen::services
