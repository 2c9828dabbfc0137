#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// Review questions of the Acme learners, read with the demo bearer tokens
// ("demo-token-<id>"); any other token gets 401. Stateful: an answer retires
// the challenge, so the next read has none.
//   GET  /api/spaced-repetition/active  Bruno's open challenge ("srs-bruno-1": four
//                                       options and an explanation, without the right
//                                       option); "null" once answered and for everyone else
//   POST /api/spaced-repetition/answer  {"scheduleId", "selectedOptionIndex"}: 200 with
//                                       "isCorrect", "correctOptionIndex" and
//                                       "explanation"; 404 for a schedule not open,
//                                       400 for a body of the wrong shape
void installSpacedRepetitionSampleData(TestBackend& backend);

}  // namespace quorlen::test
