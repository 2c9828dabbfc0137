#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The demo users' in-app notifications, read and marked with the demo bearer
// tokens ("demo-token-<id>"); any other token gets 401. State lives as long
// as the backend: marks stay marked.
//   GET   /notifications                 the caller's list, newest first
//   PATCH /notifications/:id/read        marks one of the caller's (404 for
//                                        another's); "mention_all" adds the
//                                        caller to "readBy"
//   POST  /notifications/read-all        marks all of the caller's
//   GET   /notifications/unread-status   {"direct", "everyone", "any"} from the
//                                        same lists, so the feed's bell follows
// Bruno (b2b-user) has every type, "mention_all" with and without his id in
// "readBy"; Ana has a direct comment, Marcos an announcement to everyone.
void installNotificationSampleData(TestBackend& backend);

}  // namespace quorlen::test
