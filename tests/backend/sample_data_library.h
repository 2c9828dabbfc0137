#pragma once

#include <string>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The console video library's own routes over the demo catalogue (install
// the catalogue first), managers only ("user" callers get 403):
//   POST /api/b2b/video-remind/:id  {"sent": learners assigned one by one who
//                                    have not finished the video}
//   GET  /api/scorm/export/:id      a small SCORM zip with imsmanifest.xml
// and Acme's numbered videos "NR-10 Parte 1" to "NR-10 Parte 12" (part 3
// with a quiz, part 5 with a deadline and the sector "Vendas").
void installLibrarySampleData(TestBackend& backend);

// The package of one video: imsmanifest.xml and index.html, zipped.
std::string buildScormPackage(const std::string& publicId, const std::string& title);

}  // namespace quorlen::test
