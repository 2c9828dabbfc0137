#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The profile's reads that no other part of the demo serves:
//   GET /users/:id               public profile of a demo account (no token needed): {"_id",
//                                "username", "bio", "profilePicture", "role", "coins",
//                                "followersCount", "followingCount"}; unknown ids give 404
//   GET /api/b2b/certificates    the caller's certificates ("tagName", "certificateHash",
//                                "issueDate", "createdAt", "_id"); Bruno has three, one of
//                                them "PoA: NR 35" and one without "issueDate"
// A bearer token of installSampleData names the caller; anything else is 401.
// The user's videos (GET /videos/user/:id) and watch history come with the
// catalogue, the follow state and vouchers with the feed's routes.
void installProfileSampleData(TestBackend& backend);

}  // namespace quorlen::test
