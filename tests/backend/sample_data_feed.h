#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The feed's social side that is not about one video's record (likes,
// comments, quizzes and attention checkpoints live with the catalogue):
//   POST /social/follow/:userId   toggles following a demo account; {"following"}
//   GET  /social/status/:userId   {"following"}
//   POST /moderation/report       {"videoId", "reason"}; 201
//   GET  /ecommerce/my-vouchers   the caller's orders in the shop's order store (Bruno has one)
// A bearer token of installSampleData names the caller; anything else is 401.
// Unknown accounts give 404.
void installFeedSampleData(TestBackend& backend);

}  // namespace quorlen::test
