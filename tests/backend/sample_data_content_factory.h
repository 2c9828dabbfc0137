#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The AI content factory and its drafts, for managers and operators ("-mgr"
// and "-adm" demo accounts, by bearer token "demo-token-<id>"; 401 without
// one, 403 for learners). A caller's company is that of their account.
// Stateful: renders add drafts, approvals and rejections remove them.
//   POST /api/b2b/content-factory/script  {"file": Base64 with padding, "mimeType"}: 200
//        {"script"} with three scenes, three questions and keys of its own
//        ("language", "estimatedDurationSeconds"); 400 for an empty or
//        malformed file or an unknown media type
//   POST /api/b2b/content-factory/render  {"script", "avatarId", "voiceStyle", "title"}:
//        202 {"success": true, "taskId": "render-<n>"}; 400 for an unknown
//        "avatarId" (the four presenter ids of AppSettings' defaults are
//        known), an unknown voice style, a blank title or a script without
//        scenes. Adds a draft "ai-draft-<n>" made from the script (title,
//        presenter texts as transcript, quiz) with a demo clip as "url"
//   GET  /api/b2b/ai-moderation/drafts    the company's drafts, newest last;
//        Acme Academy starts with "ai-draft-1" (with a three-question quiz)
//        and "ai-draft-2" (without)
//   POST /api/b2b/ai-moderation/:id/approve  {"titulo", "transcript"[, "quizQuestions"]}:
//        200, the draft leaves the list and becomes a catalogue video with
//        that title and quiz (when the catalogue sample data is installed
//        too); 400 for a blank title; 404 for an id not among the drafts
//   POST /api/b2b/ai-moderation/:id/reject  {} or {"rejectionReason"}: 200,
//        the draft leaves the list; 404 for an unknown id
void installContentFactorySampleData(TestBackend& backend);

}  // namespace quorlen::test
