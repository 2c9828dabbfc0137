#pragma once

#include <chrono>
#include <filesystem>

namespace quorlen::media {

// Makes small test clips with libmpv's own encoder from lavfi test sources, so
// no binary media lives in the tree or is downloaded. Test code only: the
// players themselves refuse lavfi sources.
class ClipEncoder {
 public:
  enum class Container {
    // MPEG-4 video, MP2 audio.
    Matroska,
    // MPEG-4 video, AAC audio, the index at the end of the file (as cameras
    // and most encoders write it).
    Mp4,
    // VP8 video, Vorbis audio.
    WebM,
  };

  struct Options {
    std::chrono::milliseconds duration{12000};
    int width = 160;
    int height = 90;
    int framesPerSecond = 25;
    bool video = true;
    bool audio = true;
    Container container = Container::Matroska;
  };

  // Writes a clip in the container of `options` to `path`. Blocks the
  // calling thread (about 0.1 s for 12 s of 160x90). Throws MediaError.
  static void encode(const std::filesystem::path& path, const Options& options);

  // The clip for `options` inside `directory`, encoded on first use. Several
  // processes may ask at once: each writes a private file and renames it.
  static std::filesystem::path cached(const std::filesystem::path& directory, const Options& options);
  static std::filesystem::path cached(const std::filesystem::path& directory) { return cached(directory, Options{}); }
};

}  // namespace quorlen::media
