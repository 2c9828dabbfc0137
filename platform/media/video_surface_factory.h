#pragma once

#include <gtkmm/object.h>

#include "platform/media/video_surface.h"

namespace quorlen::media {

// What the video-output plugin provides: pages ask it for their surfaces, so
// a test can hand them a surface of its own making.
class VideoSurfaceFactory {
 public:
  virtual ~VideoSurfaceFactory() = default;
  // A Gtk::manage'd surface, owned by the container it is added to.
  virtual VideoSurface* create() { return Gtk::manage(new VideoSurface()); }
};

}  // namespace quorlen::media
