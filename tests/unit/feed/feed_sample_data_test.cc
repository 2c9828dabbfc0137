/*
 * Runs the demo data through the real client services to pin what the feed expects of it. Accounts
 * are signed in and out through the fixture's AuthService, and a VideoService built on that
 * session and the live ApiService then reads the company's feed or posts viewing history. A like
 * placed through the interaction service has to come back in the feed that the video service
 * reads, so both must share one signed-in user.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/models/video_model.h"
#include "app/core/services/video_service.h"
#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using nlohmann::json;

class FeedSampleDataTest : public FeedFixture {};

TEST_F(FeedSampleDataTest, EveryDemoAccountStillSignsIn) {
  const std::vector<std::string> accounts = {"ana@quorlen.demo",   "marcos@quorlen.demo",  "admin@quorlen.demo",
                                             "bruno@acme.demo",    "carla@acme.demo",      "diego@acme.demo",
                                             "nina@chefclub.demo", "otavio@chefclub.demo", "paula@chefclub.demo"};
  for (const auto& email : accounts) {
    SCOPED_TRACE(email);
    EXPECT_EQ(run(auth->login(email, "demo1234")), std::nullopt);
    EXPECT_TRUE(auth->isAuthenticated());
    // Without the logout, isAuthenticated() in the next round could pass on this account's
    // session.
    run(auth->logout());
  }
}

TEST_F(FeedSampleDataTest, AcmeFeedHasALockedVideoAndLikesShowForTheirLearner) {
  signIn();
  VideoService videos(*auth, *live.api);
  ASSERT_TRUE(run(live.interactions->likeVideo("demo-acme-3")));
  json list = run(videos.getCompanyVideos());
  int locked = 0;
  for (const auto& record : list) {
    const auto video = app::VideoModel::fromJson(record);
    if (video.isLocked()) ++locked;
    EXPECT_EQ(record["isLiked"], record["public_id"] == "demo-acme-3") << record.dump();
  }
  EXPECT_EQ(locked, 1);

  // Another learner sees the new count but not the like as theirs.
  run(auth->logout());
  signIn(kManagerEmail);
  for (const auto& record : run(videos.getCompanyVideos())) EXPECT_EQ(record["isLiked"], false);
}

TEST_F(FeedSampleDataTest, HistoryAnswersWhetherACertificateWasIssued) {
  signIn();
  VideoService videos(*auth, *live.api);
  // An absent reply becomes a null JSON value whose lookup gives null, which equals neither true
  // nor false, so a failed post cannot pass as a refusal.
  auto post = [&](const char* video, double completion, bool quizPassed) {
    return run(videos.registerHistory("company-acme", "linux", {}, quizPassed, video, completion, 60.0))
        .value_or(json())["newCertificate"];
  };
  // The refusals come before the issuing post on the same video, because after it demo-acme-1
  // answers false whatever is sent.
  EXPECT_EQ(post("demo-acme-1", 0.5, true), false);
  EXPECT_EQ(post("demo-acme-2", 1.0, true), false);  // no quiz, no certificate
  EXPECT_EQ(post("demo-acme-1", 1.0, false), false);
  EXPECT_EQ(post("demo-acme-1", 1.0, true), true);
  EXPECT_EQ(post("demo-acme-1", 1.0, true), false);  // once only
}

}  // namespace
}  // namespace quorlen::services
