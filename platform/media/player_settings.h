#pragma once

#include <chrono>
#include <string>

namespace quorlen::media {

// Engine settings shared by every player a factory makes.
struct PlayerSettings {
  // Off by default: hardware decoders misbehave on too many drivers.
  bool hardwareDecoding = false;
  // Audio output driver; empty tries the system's sound servers, then ALSA.
  std::string audioOutput;
  // Device of that driver; empty is the driver's default.
  std::string audioDevice;
  // "libmpv" draws through a VideoSurface; "null" decodes and drops frames
  // (headless tools and tests).
  std::string videoOutput = "libmpv";
  std::chrono::seconds networkTimeout{20};
};

}  // namespace quorlen::media
