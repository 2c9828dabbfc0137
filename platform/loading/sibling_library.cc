/*
 * Finds a library by asking dladdr() which file holds the anchor address and opening its neighbour
 * in the same directory, once, on the first lookup.
 */
#include "platform/loading/sibling_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace quorlen::loading {

SiblingLibrary::SiblingLibrary(const char* fileName, const void* anchor) : fileName_(fileName), anchor_(anchor) {}

void* SiblingLibrary::find(const char* name) {
  if (!attempted_) open();
  if (!handle_) return nullptr;
  void* found = dlsym(handle_, name);
  if (!found) failure_ = std::string(fileName_) + " has no " + name;
  return found;
}

void SiblingLibrary::open() {
  attempted_ = true;
  Dl_info info{};
  std::filesystem::path path = fileName_;
  // When dladdr() cannot place the anchor, the bare file name goes to dlopen(), which then
  // searches the loader's usual directories.
  if (dladdr(anchor_, &info) != 0 && info.dli_fname)
    path = std::filesystem::path(info.dli_fname).parent_path() / fileName_;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* error = dlerror();
    failure_ = error ? error : "could not load " + path.string();
  }
}

}  // namespace quorlen::loading
