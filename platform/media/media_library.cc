/*
 * Finds the media library's creating functions by name through one process-wide SiblingLibrary,
 * and turns a failed lookup into a MediaError.
 */
#include "platform/media/media_library.h"

#include <string>

#include "platform/loading/sibling_library.h"
#include "platform/media/media_error.h"

namespace quorlen::media {
namespace {

loading::SiblingLibrary& media() {
  // Never destroyed: players and surfaces it made may live until exit.
  static auto* instance =
      new loading::SiblingLibrary("libquorlen_media.so", reinterpret_cast<const void*>(&MediaLibrary::loaded));
  return *instance;
}

}  // namespace

void* MediaLibrary::symbol(const char* name) {
  void* found = media().find(name);
  // A library that did not open and a name it lacks both end here, as one error kind.
  if (!found)
    throw MediaError(MediaError::Kind::EngineUnavailable,
                     "the media library could not be loaded: " + media().failure());
  return found;
}

bool MediaLibrary::loaded() { return media().loaded(); }

}  // namespace quorlen::media
