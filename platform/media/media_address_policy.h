#pragma once

#include <string>
#include <string_view>

namespace quorlen::media {

// Which remote addresses a player may open. Addresses come from the backend,
// and the engine understands many schemes that reach local files, devices or
// other programs (file:, ytdl://, av://, lavfi://, edl://, memory://, fd://,
// playlists…), so only well-formed http and https URLs with a host pass.
// Local files are opened by path through MediaPlayer::openLocalFile only.
class MediaAddressPolicy {
 public:
  // Throws MediaError(Refused) with the reason.
  static void checkRemote(std::string_view url);
  static bool allowsRemote(std::string_view url);

  // The URL without user info, query or fragment, for log lines and errors.
  static std::string loggable(std::string_view url);

  // Strips user info, query and fragment from every URL inside a free text
  // (engine log lines repeat the address they failed on).
  static std::string scrub(std::string_view text);
};

}  // namespace quorlen::media
