/*
 * Loads subtitle files through both loaders of AccessibilityService from a local test backend and
 * checks decoding, failures and logging. Expected text is compared as UTF-8 whatever charset the
 * reply used. A failed load must give nullopt and exactly one log line, and that line must not
 * contain the query of the address.
 */
#include "app/core/notifications/accessibility_service.h"

#include <gtest/gtest.h>

#include "tests/backend/sample_data_telemetry.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using Loader = async::Task<std::optional<std::string>> (AccessibilityService::*)(std::string);

// The two loaders differ in their log wording, so each row pairs a member function with its two
// prefixes and the tests can run the same cases on both.
struct LoaderCase {
  const char* name;
  Loader load;
  const char* failedPrefix;
  const char* errorPrefix;
};

const LoaderCase kLoaders[] = {
    {"plain", &AccessibilityService::loadSubtitles, "Failed to load subtitles from ", "Error loading subtitles from "},
    {"descriptive", &AccessibilityService::loadDescriptiveSubtitles, "Failed to load sdh subtitles from ",
     "Error loading sdh subtitles from "},
};

class AccessibilityServiceTest : public ::testing::Test {
 protected:
  // The sample files are installed for each test; replies a test needs beyond them are added with
  // backend.on().
  void SetUp() override { test::installTelemetrySampleData(backend); }

  std::optional<std::string> load(const LoaderCase& loader, std::string url) {
    // The inner parentheses are required, since a call binds tighter than the .* operator.
    return test::await((service.*loader.load)(std::move(url)));
  }

  test::TestBackend backend;
  AccessibilityService service;
};

TEST_F(AccessibilityServiceTest, DecodesEachReplyByItsCharset) {
  const std::string accented = "WEBVTT\n\n00:00.000 --> 00:02.000\nAtenção: São Paulo às 9h\n";
  // The same text as above with one byte per accented letter: e7, e3 and e0 are ç, ã and à in
  // Latin-1. These bytes are not valid UTF-8 here, so a wrong choice of charset cannot go
  // unnoticed.
  const std::string latin1 = "WEBVTT\n\n00:00.000 --> 00:02.000\nAten\xe7\xe3o: S\xe3o Paulo \xe0s 9h\n";
  struct Case {
    const char* contentType;
    std::string bytes;
    std::string expected;
  };
  // In the last row UTF-8 bytes are read as Latin-1 on purpose: ç is sent as c3 a7, and each byte
  // becomes a character of its own, U+00C3 and U+00A7.
  const Case cases[] = {
      // WebVTT is UTF-8 by definition.
      {"text/vtt", accented, accented},
      {"Text/VTT", accented, accented},
      {"text/vtt; charset=utf-8", accented, accented},
      {"text/vtt; charset=ISO-8859-1", latin1, accented},
      // Anything else without a charset is Latin-1.
      {"text/plain", latin1, accented},
      {"application/octet-stream", accented,
       "WEBVTT\n\n00:00.000 --> 00:02.000\nAten\u00c3\u00a7\u00c3\u00a3o: S\u00c3\u00a3o Paulo \u00c3\u00a0s 9h\n"},
  };
  for (const auto& loader : kLoaders) {
    for (const auto& c : cases) {
      // All cases share one path, so each registration has to take the place of the one before it.
      backend.on("GET", "/subtitles/case.vtt", test::Reply::bytes(200, c.bytes, std::string(c.contentType)));
      EXPECT_EQ(load(loader, backend.baseUrl() + "/subtitles/case.vtt"), c.expected)
          << loader.name << ", " << c.contentType;
    }
  }
  // No request headers of our own: subtitle files are public.
  for (const auto& request : backend.requests()) {
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_FALSE(request.header("x-api-key"));
  }
}

TEST_F(AccessibilityServiceTest, TheDemoFilesLoad) {
  EXPECT_EQ(test::await(service.loadSubtitles(backend.baseUrl() + std::string(test::kDemoSubtitlesPath))),
            std::string(test::kDemoSubtitles));
  EXPECT_EQ(test::await(
                service.loadDescriptiveSubtitles(backend.baseUrl() + std::string(test::kDemoDescriptiveSubtitlesPath))),
            std::string(test::kDemoDescriptiveSubtitles));
}

TEST_F(AccessibilityServiceTest, FailuresGiveNothingAndOneLogLine) {
  std::string refused;
  {
    // The backend lives only for this block. Its address stays well formed, but nothing should be
    // listening there afterwards, which gives a connection error instead of a status.
    test::TestBackend closed;
    refused = closed.baseUrl();
  }
  backend.on("GET", "/subtitles/missing.vtt", test::Reply::json(404, {{"error", "Not found"}}));
  backend.on("GET", "/subtitles/broken.vtt", test::Reply::bytes(200, "WEBVTT\n\nbad \xff byte\n", "text/vtt"));
  backend.on("GET", "/subtitles/busy.vtt", test::Reply::text(503, "busy"));
  const std::string base = backend.baseUrl();
  struct Case {
    std::string url;
    bool failedStatus;    // else an error
    std::string lineEnd;  // what follows the address and ": "
  };
  // A reply with an error status is logged with the "Failed" prefix and its code, anything else
  // with the "Error" prefix. The broken file has 8 bytes in "WEBVTT" plus two line breaks and 4 in
  // "bad ", so the bad byte is at offset 12.
  const Case cases[] = {
      {base + "/subtitles/missing.vtt", true, "404"},
      {base + "/subtitles/busy.vtt", true, "503"},
      {base + "/subtitles/broken.vtt", false, "Reply is not valid UTF-8 (malformed byte at offset 12)"},
      {refused + "/subtitles/pt.vtt", false, ""},
      {"not an address", false, "Invalid URL"},
  };
  for (const auto& loader : kLoaders) {
    for (const auto& c : cases) {
      // A new capture for each case makes the count of one line apply to this load alone.
      test::LogCapture logs;
      EXPECT_EQ(load(loader, c.url), std::nullopt) << c.url;
      const auto lines = logs.lines();
      ASSERT_EQ(lines.size(), 1u) << logs.joined();
      const std::string prefix = std::string(c.failedStatus ? loader.failedPrefix : loader.errorPrefix) + c.url + ": ";
      EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
      EXPECT_TRUE(lines[0].ends_with(c.lineEnd)) << lines[0];
    }
  }
}

TEST_F(AccessibilityServiceTest, ASignedAddressIsLoggedWithoutItsQuery) {
  backend.on("GET", "/subtitles/signed.vtt", test::Reply::empty(403));
  const std::string url = backend.baseUrl() + "/subtitles/signed.vtt";
  test::LogCapture logs;
  // The query of a signed address grants access to the file, so it must stay out of the log.
  // Comparing the whole list shows that no other line carries it either.
  EXPECT_EQ(test::await(service.loadSubtitles(url + "?X-Amz-Credential=AKIAEXAMPLE&X-Amz-Signature=deadbeef")),
            std::nullopt);
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"Failed to load subtitles from " + url + ": 403"});
}

}  // namespace
}  // namespace quorlen::app
