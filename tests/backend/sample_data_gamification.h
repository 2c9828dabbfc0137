#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Points, badges and rankings of the Acme tenant, read with the demo bearer
// tokens ("demo-token-<id>"); any other token gets 401.
//   GET  /api/gamification/badges                        eight badges; Bruno has three
//                                                        unlocked (one with an icon key
//                                                        no view knows); other users none
//   GET  /api/gamification/leaderboard?type=monthly|total the Acme people by that XP, with
//                                                        "userRank" and "userXp" of the caller;
//                                                        people hidden from rankings come as
//                                                        "Colaborador Anônimo" without picture
//   GET  /api/gamification/leaderboard/departments?type= average XP per department; the people
//                                                        without one form an entry with no name
//   POST /api/gamification/congratulate {"recipientId"}  200 for a colleague, 404 otherwise
// Users of the other tenants see empty rankings and no badges. Another type
// than "monthly" or "total" is a 400.
void installGamificationSampleData(TestBackend& backend);

}  // namespace quorlen::test
