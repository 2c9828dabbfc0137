#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The AI tutor of the demo accounts, read with the demo bearer tokens
// ("demo-token-<id>"); any other token gets 401. Stateful: every answer
// creates or extends a conversation of the caller, whose summary snippet is
// the last question. Bruno (b2b-user) starts with two stored conversations.
//   GET  /api/ai/sessions      the caller's summaries {"_id", "createdAt",
//                              "lastSnippet"}, newest first
//   GET  /api/ai/sessions/:id  {"messages": [...]} of one of the caller's
//                              conversations; 404 for any other id
//   POST /api/ai/ask           {"message", "sessionId"?}: 200 {"sessionId",
//                              "message"} with a canned answer that cites demo
//                              videos at given seconds (chosen by the words of
//                              the question); a missing, empty or unknown id
//                              starts a new conversation; 400 {"error"} for a
//                              body of the wrong shape
void installAiTutorSampleData(TestBackend& backend);

}  // namespace quorlen::test
