#pragma once

namespace quorlen::media {

class VideoSurface;

// What the video-output plugin provides: pages ask it for their surfaces, so
// a test can hand them a surface of its own making.
class VideoSurfaceFactory {
 public:
  virtual ~VideoSurfaceFactory() = default;
  // A Gtk::manage'd surface, owned by the container it is added to; made
  // by the media library, which the first surface loads. Throws
  // MediaError(EngineUnavailable) when the library cannot be loaded.
  virtual VideoSurface* create();
};

}  // namespace quorlen::media
