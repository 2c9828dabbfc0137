#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Learning tracks of the Acme tenant, read with the demo bearer tokens
// ("demo-token-<id>"); any other token gets 401. One store per call: joins,
// edits and sign-offs change what later reads answer.
//   GET    /api/tracks/my-tracks                 the caller's active tracks (whole company,
//                                                their department or their id), each with
//                                                "progress" once joined
//   GET    /api/tracks/:id                       one of them; 404 for another company's
//   POST   /api/tracks/:id/join                  201 with the new progress, 200 when joined
//   GET    /api/b2b/tracks                       managers: every company track with
//                                                "enrolledCount" and "complianceRate"
//   POST   /api/b2b/tracks                       201 with the stored track ("title" needed;
//                                                "videos": [{"videoId", "order"}] of Acme's)
//   PUT    /api/b2b/tracks/:id                   200 with the changed track
//   DELETE /api/b2b/tracks/:id                   200; its progress goes too
//   GET    /api/b2b/tracks/:id/progress          one row per enrolled person
//   GET    /api/b2b/tracks/pending-signoffs      progress records awaiting the manager
//   POST   /api/b2b/tracks/progress/:id/signoff  {"approved", "notes"}: approved completes it
// Modules are the catalogue's Acme clips ("demo-acme-1" … "-4", populated as
// in GET /videos/:id, media on the backend's own host); a module that needs
// the previous one is locked until that one is done. Bruno has
// "track-vendas" not joined, "track-integracao" in progress (done, playable,
// quiz and locked modules) and "track-seguranca" at 0.95 awaiting Carla's
// sign-off, the one pending sign-off of Acme; "track-lideranca" is Carla's
// only. Users of other tenants have no tracks.
void installTrackSampleData(TestBackend& backend);

}  // namespace quorlen::test
