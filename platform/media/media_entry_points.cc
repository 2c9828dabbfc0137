// The creating functions the rest of the program finds in the media library
// by name (MediaLibrary), so that the program's start links none of it.
#include <gtkmm/object.h>

#include "platform/media/mpv_player_factory.h"
#include "platform/media/video_surface.h"

extern "C" __attribute__((visibility("default"))) quorlen::media::MediaPlayerFactory*
quorlen_media_new_player_factory() {
  return new quorlen::media::MpvPlayerFactory();
}

extern "C" __attribute__((visibility("default"))) quorlen::media::VideoSurface* quorlen_media_new_video_surface() {
  return Gtk::manage(new quorlen::media::VideoSurface());
}
