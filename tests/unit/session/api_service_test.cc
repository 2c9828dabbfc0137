/*
 * Checks the text that ApiService produces: its base address, request headers, endpoint addresses
 * and rewritten media addresses. Nearly everything is a plain comparison of strings; one test
 * sends a real request to see which route answers. The configuration and the settings are shared
 * by the whole process, so the fixture puts both back after each test. The order of calls matters:
 * the base is fixed when the service is built, so a test configures it first, while the media
 * delivery domain is read at each call.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/services/api_service.h"
#include "platform/http/client.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

class ApiServiceTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a changed address or delivery domain cannot leak into
  // the next test.
  ~ApiServiceTest() override {
    app::DotEnv::instance().reset({});
    app::AppSettings::restoreDefaults();
  }
  static void configure(std::optional<std::string> base) {
    std::map<std::string, std::string> entries;
    // Without a value the entry is left out altogether, which is the case that selects the default
    // address.
    if (base) entries["API_BASE_URL"] = *base;
    app::DotEnv::instance().reset(entries);
  }
};

TEST_F(ApiServiceTest, BaseUrlIsFixedFromTheConfigurationOrIsTheLocalDevelopmentServer) {
  configure(std::nullopt);
  EXPECT_EQ(ApiService().baseUrl(), "http://127.0.0.1:3000");

  configure("https://api.quorlen.com");
  ApiService api;
  EXPECT_EQ(api.baseUrl(), "https://api.quorlen.com");
  // Changes the configuration under an existing service, which has to keep the address it was
  // built with.
  configure("https://elsewhere.example");
  EXPECT_EQ(api.baseUrl(), "https://api.quorlen.com");
}

TEST_F(ApiServiceTest, HeadersComeInFixedOrderAndOnlyWhenGiven) {
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> apiKey;
    http::Headers expected;
  };
  const http::Headers json = {{"Content-Type", "application/json"}};
  // What counts is whether a value is given, not what it holds: an empty token still yields the
  // header "Bearer " with nothing after it, while an absent one yields no header.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, json},
      {"", std::nullopt, {{"Content-Type", "application/json"}, {"Authorization", "Bearer "}}},
      {"tok123", std::nullopt, {{"Content-Type", "application/json"}, {"Authorization", "Bearer tok123"}}},
      {std::nullopt, "KEY-1", {{"Content-Type", "application/json"}, {"x-api-key", "KEY-1"}}},
      {"tok123",
       "KEY-1",
       {{"Content-Type", "application/json"}, {"Authorization", "Bearer tok123"}, {"x-api-key", "KEY-1"}}},
  };
  ApiService api;
  for (const auto& c : cases) {
    EXPECT_EQ(api.getHeaders(c.token, c.apiKey), c.expected)
        << c.token.value_or("<none>") << " / " << c.apiKey.value_or("<none>");
  }
}

TEST_F(ApiServiceTest, UrlBuildersJoinTheBaseAndTheirPath) {
  const std::string base = "https://api.quorlen.com";
  configure(base);
  ApiService api;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {api.meUrl(), "/auth/me"},
      {api.videosUrl(), "/videos"},
      {api.singleVideoUrl("v1"), "/videos/v1"},
      {api.followingVideosUrl(), "/videos/following"},
      {api.userVideosUrl("u1"), "/videos/user/u1"},
      {api.userProfileUrl("u1"), "/users/u1"},
      {api.userHistoryUrl("u1"), "/history/u1"},
      {api.commentsUrl(), "/comments"},
      {api.likesUrl(), "/likes"},
      {api.followUrl(), "/social/follow"},
      {api.followStatusUrl("u1"), "/social/status/u1"},
      {api.reportVideoUrl(), "/moderation/report"},
      {api.reportsUrl(), "/moderation/reports"},
      {api.trainingAnalyticsUrl(), "/analytics/training"},
      {api.notificationsUrl(), "/notifications"},
      {api.cloudinarySignatureUrl(), "/cloudinary/signature"},
      {api.myTracksUrl(), "/api/tracks/my-tracks"},
      {api.trackDetailsUrl("t1"), "/api/tracks/t1"},
      {api.joinTrackUrl("t1"), "/api/tracks/t1/join"},
      {api.b2bTracksUrl(), "/api/b2b/tracks"},
      {api.trackProgressReportUrl("t1"), "/api/b2b/tracks/t1/progress"},
      {api.bulkUpdateEmployeesUrl(), "/api/b2b/employees/bulk-update"},
      {api.batchDeleteVideosUrl(), "/api/b2b/videos/batch-delete"},
  };
  for (const auto& [built, path] : cases) EXPECT_EQ(built, base + path);
}

TEST_F(ApiServiceTest, IdentifiersAreEncodedAsOneSegmentAndOrdinaryIdsStayAsTheyAre) {
  configure("http://h");
  ApiService api;
  // Letters, digits, hyphen, underscore, dot and tilde need no encoding in a path, so an ordinary
  // id comes through unchanged.
  EXPECT_EQ(api.singleVideoUrl("65f1c0ab9e-X_1.~"), "http://h/videos/65f1c0ab9e-X_1.~");
  const std::string hostile = "../auth/profile";
  // A slash in an id becomes %2F, which keeps the id inside one segment. The dots before it can
  // stay, but an id of just two dots is encoded as %2E%2E, since a plain one means the parent
  // directory. A question mark or hash would end the path early, so "a b?c#d" becomes
  // a%20b%3Fc%23d.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {api.singleVideoUrl(hostile), "http://h/videos/..%2Fauth%2Fprofile"},
      {api.userVideosUrl(hostile), "http://h/videos/user/..%2Fauth%2Fprofile"},
      {api.userProfileUrl(hostile), "http://h/users/..%2Fauth%2Fprofile"},
      {api.userHistoryUrl(hostile), "http://h/history/..%2Fauth%2Fprofile"},
      {api.followStatusUrl(hostile), "http://h/social/status/..%2Fauth%2Fprofile"},
      {api.trackDetailsUrl(hostile), "http://h/api/tracks/..%2Fauth%2Fprofile"},
      {api.joinTrackUrl(".."), "http://h/api/tracks/%2E%2E/join"},
      {api.trackProgressReportUrl("a b?c#d"), "http://h/api/b2b/tracks/a%20b%3Fc%23d/progress"},
  };
  for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

TEST_F(ApiServiceTest, AnIdShapedLikeAPathReachesOnlyItsOwnEndpoint) {
  test::TestBackend backend;
  // Both routes exist, so an id that escaped its segment would get the profile's answer and not
  // merely an error.
  backend.on("GET", "/auth/profile", test::Reply::json(200, {{"reached", "profile"}}));
  backend.on("GET", "/users/:id", test::Reply::json(200, {{"reached", "users"}}));
  configure(backend.baseUrl());
  ApiService api;
  http::Client client;
  http::Request request("GET", api.userProfileUrl("../auth/profile"));
  request.headers = api.getHeaders("secret-token");
  http::Response reply = test::await(client.send(std::move(request)));

  EXPECT_EQ(reply.json()["reached"], "users");
  auto recorded = backend.requests();
  ASSERT_EQ(recorded.size(), 1u);
  // The path is recorded as it was sent, still encoded, while the route parameter below holds the
  // decoded id. Together they show that the backend receives the original id in full.
  EXPECT_EQ(recorded[0].path, "/users/..%2Fauth%2Fprofile");
  EXPECT_EQ(recorded[0].params.at("id"), "../auth/profile");
}

TEST_F(ApiServiceTest, MediaAddressesAreRewrittenForPlaybackAndPosters) {
  struct Case {
    const char* name;
    std::optional<std::string> apiBase;
    std::string url;
    std::string played;
    std::string poster;
  };
  // For addresses on the delivery domain, a step is inserted after the first /upload/ only.
  // Playback keeps the file's extension; the poster also asks for a width and ends in .jpg, which
  // is appended when there is no extension: abc becomes abc.jpg. Without an upload step nothing is
  // inserted, but the poster still changes its extension.
  const std::string cdn = "https://res.cloudinary.com/demo/video";
  const std::vector<Case> cases = {
      {"emulator without a configured backend", std::nullopt, "http://localhost:4566/bucket/a.mp4",
       "http://localhost:4566/bucket/a.mp4", "http://localhost:4566/bucket/a.mp4"},
      {"local backend by name", "http://localhost:3000", "http://127.0.0.1:4566/bucket/a.mp4",
       "http://localhost:4566/bucket/a.mp4", "http://localhost:4566/bucket/a.mp4"},
      {"local backend by address", "http://127.0.0.1:3000", "http://localhost:4566/b/a.mp4?x=localhost:4566",
       "http://127.0.0.1:4566/b/a.mp4?x=127.0.0.1:4566", "http://127.0.0.1:4566/b/a.mp4?x=127.0.0.1:4566"},
      {"public backend", "http://api.quorlen.com:8080/v1", "http://localhost:4566/bucket/a.mp4",
       "https://api.quorlen.com/bucket/a.mp4", "https://api.quorlen.com/bucket/a.mp4"},
      {"public backend, already https", "https://api.quorlen.com", "https://127.0.0.1:4566/bucket/a.mp4",
       "https://api.quorlen.com/bucket/a.mp4", "https://api.quorlen.com/bucket/a.mp4"},
      {"emulator wins over the delivery domain", "http://127.0.0.1:3000",
       "http://localhost:4566/res.cloudinary.com/upload/a.mp4", "http://127.0.0.1:4566/res.cloudinary.com/upload/a.mp4",
       "http://127.0.0.1:4566/res.cloudinary.com/upload/a.mp4"},
      {"delivery address", std::nullopt, cdn + "/upload/v17/clip.mp4", cdn + "/upload/f_auto,q_auto/v17/clip.mp4",
       cdn + "/upload/q_auto,f_auto,w_720/v17/clip.jpg"},
      {"only the first upload step", std::nullopt, cdn + "/upload/upload/clip.webm",
       cdn + "/upload/f_auto,q_auto/upload/clip.webm", cdn + "/upload/q_auto,f_auto,w_720/upload/clip.jpg"},
      {"delivery address without upload", std::nullopt, cdn + "/clip.mp4", cdn + "/clip.mp4", cdn + "/clip.jpg"},
      {"last segment without extension", std::nullopt, cdn + "/upload/abc", cdn + "/upload/f_auto,q_auto/abc",
       cdn + "/upload/q_auto,f_auto,w_720/abc.jpg"},
      {"any other address", "https://api.quorlen.com", "https://cdn.example.com/upload/a.mp4",
       "https://cdn.example.com/upload/a.mp4", "https://cdn.example.com/upload/a.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the service is built, or the row would run with the address of the row
    // before it.
    configure(c.apiBase);
    ApiService api;
    EXPECT_EQ(api.getOptimizedVideoUrl(c.url), c.played);
    EXPECT_EQ(api.getThumbnailUrl(c.url), c.poster);
  }
}

TEST_F(ApiServiceTest, PosterUsesTheThumbnailUnlessItIsEmpty) {
  ApiService api;
  const std::string video = "https://res.cloudinary.com/d/video/upload/a.mp4";
  // An empty thumbnail counts as none, so the poster is derived from the video's address.
  EXPECT_EQ(api.getThumbnailUrl(video, ""), "https://res.cloudinary.com/d/video/upload/q_auto,f_auto,w_720/a.jpg");
  EXPECT_EQ(api.getThumbnailUrl(video, "https://img.example.com/t.png"), "https://img.example.com/t.png");
  // A given thumbnail goes through the same rewriting as a video: on the delivery domain it gains
  // the step and its .png becomes .jpg, while the one on another host above stays as it is.
  EXPECT_EQ(api.getThumbnailUrl(video, "https://res.cloudinary.com/d/image/upload/t.png"),
            "https://res.cloudinary.com/d/image/upload/q_auto,f_auto,w_720/t.jpg");
}

TEST_F(ApiServiceTest, DeliveryDomainIsASettingReadAtEachCall) {
  // Built before the setting is replaced, so the new domain can only take effect if it is read
  // during the call.
  ApiService api;
  app::AppSettings settings;
  settings.mediaDeliveryDomain = "media.quorlen.net";
  app::AppSettings::replace(settings);
  EXPECT_EQ(api.getOptimizedVideoUrl("https://media.quorlen.net/upload/a.mp4"),
            "https://media.quorlen.net/upload/f_auto,q_auto/a.mp4");
  // Once replaced, the former domain is treated like any other host and its addresses pass through
  // unchanged.
  EXPECT_EQ(api.getOptimizedVideoUrl("https://res.cloudinary.com/upload/a.mp4"),
            "https://res.cloudinary.com/upload/a.mp4");
}

}  // namespace
}  // namespace quorlen::services
