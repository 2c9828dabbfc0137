#pragma once

namespace quorlen::media {

// The library of the players and the video surface (libmpv's loading, the
// engine cores, the renderers, the controls), opened when the first player
// or surface is made rather than at start-up: the sign-in page needs none of
// it. It lies beside this library; the home pages' library links it. Load
// it on the main thread only (SiblingLibrary).
class MediaLibrary {
 public:
  // Names of the library's creating functions.
  static constexpr const char* kNewPlayerFactory = "quorlen_media_new_player_factory";
  static constexpr const char* kNewVideoSurface = "quorlen_media_new_video_surface";

  // The named function; throws MediaError(EngineUnavailable) when the
  // library or the name is missing. Loads the library on the first call.
  static void* symbol(const char* name);
  // Whether the library has been loaded in this process.
  static bool loaded();
};

}  // namespace quorlen::media
