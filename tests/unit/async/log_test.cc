/*
 * Checks that log lines lose their registered secrets and whatever follows a Bearer marker. A
 * registered value is blanked until removeSecret takes it back.
 */
#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "tests/support/test_support.h"

namespace quorlen::log {
namespace {

TEST(LogRedaction, RegisteredSecretsAndBearerValuesNeverReachTheOutput) {
  test::LogCapture capture;
  addSecret("tenant-key-123");
  addSecret("abc");  // too short to register: would blank ordinary words
  struct Case {
    std::string input;
    std::string expected;
  };
  // In the JSON case the blanking has to stop at the closing quote, so the rest of the line stays
  // intact. A marker with nothing after it is left as it is.
  const std::vector<Case> cases = {
      {"x-api-key: tenant-key-123", "x-api-key: [redacted]"},
      {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: Bearer [redacted]"},
      {R"({"Authorization":"Bearer tok123","a":1})", R"({"Authorization":"Bearer [redacted]","a":1})"},
      {"abc stays", "abc stays"},
      {"Bearer ", "Bearer "},
  };
  for (const auto& c : cases) debug(c.input);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].input;
  removeSecret("tenant-key-123");
  debug("tenant-key-123");
  EXPECT_EQ(capture.lines().back(), "tenant-key-123");
}

TEST(LogRedaction, LongerSecretContainingAShorterOneIsRemovedWhole) {
  addSecret("token");
  addSecret("token-and-more");
  // Replacing the shorter secret first would give "a [redacted]-and-more b" and show the tail of
  // the longer one.
  EXPECT_EQ(redact("a token-and-more b"), "a [redacted] b");
  removeSecret("token");
  removeSecret("token-and-more");
}

}  // namespace
}  // namespace quorlen::log
