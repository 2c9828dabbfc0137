#pragma once

#include <filesystem>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The demo's playable media:
//   GET /media/<name>.mp4   one of three short test clips (Matroska, served as
//                           "video/x-matroska"), always the same one for a name;
//                           single byte ranges are honoured (206/416), so the
//                           player can seek and read the index at the end;
//                           "?size=<n>" pads the clip to n bytes (a large
//                           download), "?chunked=1" sends it without a
//                           declared length
//   GET /media/<id>.<lang>.vtt  a short WebVTT file in that language ("sdh":
//                           with sound descriptions), "text/vtt", UTF-8
//   GET /media/<id>.<lang>.mp3  a minute of audio only (Matroska, served as
//                           "audio/x-matroska"), dubs and audio descriptions
//   GET /media/<name>.60s.mp4  a clip of one minute (the catalogue's videos
//                           that demand proof of attention)
// The catalogue's media addresses ("/media/<id>.mp4") and track addresses
// land here; any other name under /media/ gets 404.
// The clips are encoded once into `clipDirectory` (empty: the user's cache
// folder) before this returns; it blocks the calling thread for that (about
// 0.1 s per clip the first time) and throws media::MediaError when a clip
// cannot be made.
void installMediaSampleData(TestBackend& backend, std::filesystem::path clipDirectory = {});

}  // namespace quorlen::test
