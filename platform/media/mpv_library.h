#pragma once

#include <string>

namespace quorlen::media {

// libmpv, loaded on first use instead of with the program: it brings about a
// hundred and sixty libraries (codecs, filters, scalers) that cost some
// 30 MB of resident memory on pages that never play a video.
//
// This library defines the libmpv functions the program calls; each one
// loads libmpv (once, thread-safe) and forwards to it, so callers use the
// plain libmpv API. When libmpv is missing or offers another major client
// API version, mpv_create() returns null (the callers' "engine unavailable")
// and unavailableReason() says why.
class MpvLibrary {
 public:
  // Loads libmpv now if it is not loaded yet. False when it cannot be used.
  static bool load();
  static bool loaded();
  static std::string unavailableReason();

  // The address of a libmpv function; null when libmpv is unavailable.
  static void* symbol(const char* name);
};

}  // namespace quorlen::media
