/*
 * Signs demo users in against a live backend and checks what its feed pages and notification
 * status return. Feed requests are built and decoded by the feed page's own functions but sent
 * through a plain client, so the tests cover the request format, the server's answer and the
 * decoding together. Each test signs in first, because the requests carry the session's token and
 * key, and those that go through several users log out between them.
 */
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/feed/feed_page.h"
#include "platform/http/client.h"
#include "tests/unit/feed/feed_fixture.h"

namespace quorlen::services {
namespace {

using app::FeedPage;

// The demo backend's feeds as the feed screen asks for them.
class DemoFeedPagesTest : public FeedFixture {
 protected:
  // An empty API key is passed as no key at all. A reply other than 200 is recorded as a failure
  // and gives an empty list, so the caller carries on; a fatal assertion is not possible in a
  // function that returns a value.
  std::vector<app::VideoModel> fetch(const FeedPage::Selection& selection, int page) {
    std::optional<std::string> key;
    if (!auth->currentApiKey().empty()) key = auth->currentApiKey();
    http::Client client;
    http::Response reply = run(client.send(FeedPage::request(*live.api, selection, page, auth->getToken(), key)));
    EXPECT_EQ(reply.status(), 200) << reply.body();
    return reply.status() == 200 ? FeedPage::decode(reply).videos : std::vector<app::VideoModel>{};
  }
};

TEST_F(DemoFeedPagesTest, EveryTenantsDiscoveryFeedRunsToThreePages) {
  for (const char* email : {"ana@quorlen.demo", "bruno@acme.demo", "nina@chefclub.demo"}) {
    SCOPED_TRACE(email);
    signIn(email);
    std::set<std::string> seen;
    std::vector<size_t> sizes;
    // The set spans all pages of one user, so a video repeated on a later page is caught as well.
    // Sizes of 10, 10, 1 to 10 and 0 mean each user has 21 to 30 videos, and that a page past the
    // end is an empty success, not an error.
    for (int page = 1; page <= 4; ++page) {
      auto videos = fetch({"Descobrir", std::nullopt, std::nullopt}, page);
      sizes.push_back(videos.size());
      for (const auto& v : videos) EXPECT_TRUE(seen.insert(v.id()).second) << "twice: " << v.id();
    }
    EXPECT_EQ(sizes[0], 10u);
    EXPECT_EQ(sizes[1], 10u);
    EXPECT_GT(sizes[2], 0u);
    EXPECT_LE(sizes[2], 10u);
    EXPECT_EQ(sizes[3], 0u) << "the third page is the last";
    run(auth->logout());
  }
}

TEST_F(DemoFeedPagesTest, FiltersNarrowTheFeed) {
  signIn();
  struct Case {
    const char* what;
    FeedPage::Selection selection;
    std::function<bool(const app::VideoModel&)> holds;
  };
  // A selection holds the feed's name, then a tag, then a search text. The text case accepts both
  // spellings of the first letter because the search may match either, while find compares
  // exactly.
  const std::vector<Case> cases = {
      {"tag",
       {"Trilhas Oficiais", "vendas", std::nullopt},
       [](const app::VideoModel& v) {
         return std::find(v.tags().begin(), v.tags().end(), "vendas") != v.tags().end();
       }},
      {"text",
       {"Trilhas Oficiais", std::nullopt, "segurança"},
       [](const app::VideoModel& v) {
         return v.title().find("Segurança") != std::string::npos || v.title().find("segurança") != std::string::npos;
       }},
      {"quick tips",
       {"Dicas Rápidas", std::nullopt, std::nullopt},
       [](const app::VideoModel& v) { return v.title().rfind("Dica:", 0) == 0; }},
      {"following",
       {"Seguindo", std::nullopt, std::nullopt},
       [](const app::VideoModel& v) { return v.creatorId() == "b2b-mgr"; }},
  };
  const size_t all = fetch({"Trilhas Oficiais", std::nullopt, std::nullopt}, 1).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto videos = fetch(c.selection, 1);
    // Without this an empty page would pass, as the loop below would have nothing to check.
    EXPECT_FALSE(videos.empty());
    for (const auto& v : videos) EXPECT_TRUE(c.holds(v)) << v.id() << " " << v.title();
  }
  auto assigned = fetch({"Atribuídos", std::nullopt, std::nullopt}, 1);
  EXPECT_FALSE(assigned.empty());
  // Both sizes count the first page only, not the whole feeds.
  EXPECT_LE(assigned.size(), all);
}

TEST_F(DemoFeedPagesTest, UnreadFlagsDifferPerDemoUser) {
  struct Case {
    const char* email;
    bool direct, everyone, any;
  };
  // The last flag is true when either of the others is, as the first three rows show one at a time
  // and the fourth shows with neither.
  const std::vector<Case> cases = {
      {"ana@quorlen.demo", true, false, true},
      {"marcos@quorlen.demo", false, true, true},
      {"bruno@acme.demo", false, true, true},
      {"carla@acme.demo", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    signIn(c.email);
    nlohmann::json status = run(live.api->getNotificationStatus());
    // Whole objects are compared, so a missing or additional key fails just as a wrong flag does.
    EXPECT_EQ(status, (nlohmann::json{{"direct", c.direct}, {"everyone", c.everyone}, {"any", c.any}}));
    run(auth->logout());
  }
}

}  // namespace
}  // namespace quorlen::services
