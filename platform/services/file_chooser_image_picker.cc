/*
 * Turns an image pick into a plain open-file dialog: pickImage() passes on the title, adds a
 * single filter built by imageFilter() and returns the chooser's answer unchanged.
 */
#include "platform/services/file_chooser_image_picker.h"

#include <algorithm>
#include <cctype>

namespace quorlen::services {

FileChooserImagePicker::FileChooserImagePicker(FileChooser& chooser) : chooser_(chooser) {}

FileFilter FileChooserImagePicker::imageFilter(std::string name) {
  FileFilter filter;
  filter.name = std::move(name);
  filter.mimeTypes = {"image/png", "image/jpeg", "image/webp", "image/gif"};
  // Patterns too, case-sensitive in GTK: portals and some file systems give
  // no content type.
  for (std::string ext : {"png", "jpg", "jpeg", "webp", "gif"}) {
    filter.patterns.push_back("*." + ext);
    // Each extension gives two patterns, "*.png" and "*.PNG"; a mixed-case name such as "a.Png"
    // matches through its MIME type only.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    filter.patterns.push_back("*." + ext);
  }
  return filter;
}

async::Task<std::optional<std::filesystem::path>> FileChooserImagePicker::pickImage(ImagePickOptions options) {
  OpenFileOptions open;
  open.title = std::move(options.title);
  open.filters.push_back(imageFilter(std::move(options.filterName)));
  auto choosing = chooser_.openFile(std::move(open));
  co_return co_await choosing;
}

}  // namespace quorlen::services
