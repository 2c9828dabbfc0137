/*
 * Makes surfaces through a function looked up in the media library, whose real signature must
 * match the cast.
 */
#include "platform/media/video_surface_factory.h"

#include "platform/media/media_library.h"

namespace quorlen::media {

VideoSurface* VideoSurfaceFactory::create() {
  auto make = reinterpret_cast<VideoSurface* (*)()>(MediaLibrary::symbol(MediaLibrary::kNewVideoSurface));
  return make();
}

}  // namespace quorlen::media
