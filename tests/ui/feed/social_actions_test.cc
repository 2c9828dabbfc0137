/*
 * Checks the social side of a video page: like, follow, comment, the product offer and the gift
 * sheet. Tests open a page with chosen video data, call an action and compare its counters,
 * callbacks and snack bars with the stubbed replies. State changes come from the backend's answer
 * and not from the tap, and an answer is dropped once the page has left or the session has
 * changed. In the looping tests the actions are released and the page left after each case, so
 * that the next one starts from fresh data.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/commerce/gift_sheet.h"
#include "app/commerce/product_sheet.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/offline_video_provider.h"
#include "tests/backend/sample_data.h"
#include "tests/ui/feed/social_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;

TEST_F(SocialTest, SignedOutGetsAHintForEachActionAndNothingIsSent) {
  struct Case {
    const char* name;
    // A pointer to a member function lets one loop call the three actions; it fits only those that
    // take no arguments and return nothing.
    void (VideoSocialActions::*action)();
    const char* hint;
  };
  const Case cases[] = {
      {"like", &VideoSocialActions::darLike, "Faça login para interagir! ❤️"},
      {"follow", &VideoSocialActions::toggleFollow, "Faça login para seguir!"},
      {"comment", &VideoSocialActions::sendComment, "Faça login para comentar!"},
  };
  VideoSocialActions& social = open(videoBy("social-mgr", "marcos"));
  // With a text in place, the hint can only come from the missing session and not from an empty
  // comment.
  social.setCommentText("oi");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell->messenger().clearSnackBars();
    (social.*c.action)();
    EXPECT_EQ(snack(), c.hint);
  }
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), 0u) << "no follow check, like, follow or comment without a user";
  // The video starts with 3 likes, so this also shows that a tap changes nothing ahead of a reply.
  EXPECT_EQ(social.likes(), 3);
  EXPECT_FALSE(social.isFollowing());
}

TEST_F(SocialTest, LikeTakesCountAndFlagFromTheReplyOnly) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    std::int64_t likes;
    bool liked;
    int pulses;
    size_t callbacks;
  };
  // A fresh page starts at 3 likes, not liked. A reply of 11 and true gives one pulse and one
  // callback, 10 and false gives the callback alone, and a refusal or a count that is not a number
  // leaves 3 and false with neither.
  const Case cases[] = {
      {"liked", Reply::json(200, {{"likes", 11}, {"isLiked", true}}), 11, true, 1, 1},
      {"unliked: count without a pulse", Reply::json(200, {{"likes", 10}, {"isLiked", false}}), 10, false, 0, 1},
      {"refused", Reply::json(401, {{"error", "x"}}), 3, false, 0, 0},
      {"not an object of the expected kind", Reply::json(200, {{"likes", "many"}}), 3, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    likeChanges.clear();
    pulses = 0;
    VideoSocialActions& social = open(video());
    backend.on("POST", "/likes", c.reply);
    // Earlier cases have already posted likes, so the wait is for one more than before.
    const size_t before = requestsTo("POST", "/likes");
    social.darLike();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/likes") == before + 1; }));
    backend.roundTrip();
    test::pumpPending();
    EXPECT_EQ(social.likes(), c.likes);
    EXPECT_EQ(social.isLiked(), c.liked);
    EXPECT_EQ(pulses, c.pulses);
    ASSERT_EQ(likeChanges.size(), c.callbacks);
    if (c.callbacks) {
      // The pair holds the flag first and the count second.
      EXPECT_EQ(likeChanges.back(), std::make_pair(c.liked, c.likes));
    }
    const json sent = posts("/likes").back();
    EXPECT_EQ(sent, json({{"videoId", "vid-1"}}));
    actions.reset();
    leavePage();
  }
}

TEST_F(SocialTest, TheFeedsNewCopyChangesOnlyTheCountersThatDiffer) {
  signIn();
  VideoSocialActions& social = open(video());
  backend.on("POST", "/likes", Reply::json(200, {{"likes", 11}, {"isLiked", true}}));
  social.darLike();
  ASSERT_TRUE(test::pumpUntil([&] { return social.likes() == 11; }));

  // Paging away and back hands the page the same copy: nothing is undone.
  social.update(video());
  EXPECT_EQ(social.likes(), 11);
  EXPECT_TRUE(social.isLiked());
  // The feed's copy after the like callback carries the new values.
  social.update(video({{"likes", 11}, {"isLiked", true}, {"commentsCount", 7}}));
  EXPECT_EQ(social.likes(), 11);
  EXPECT_EQ(social.commentsCount(), 7);
}

TEST_F(SocialTest, RepliesForAPageThatLeftOrAnotherSessionAreDropped) {
  signIn();
  struct Case {
    const char* name;
    // With leave set, the page goes and the session stays; otherwise the page stays and the
    // session is replaced. Setting pageGone alone has no effect, as it is read only inside the
    // leave branch.
    bool leave;     // else the user signs out and in again
    bool pageGone;  // the page left and was destroyed before the reply
  };
  for (const Case c : {Case{"page left the stack", true, false}, Case{"page destroyed", true, true},
                       Case{"session changed", false, false}}) {
    SCOPED_TRACE(c.name);
    likeChanges.clear();
    backend.reset();
    test::installSampleData(backend);
    backend.on("POST", "/likes", Reply::never());
    VideoSocialActions& social = open(video());
    social.darLike();
    // The reset above put the count back to zero, and a video without a creator starts no follow
    // check, so the first request is the like.
    ASSERT_TRUE(backend.waitForRequests(1));
    if (c.leave) {
      leavePage();
      if (c.pageGone) {
        // Leaving takes the page off the stack, but its widget goes only when the main loop runs.
        // Without this pump the case would repeat the one before it.
        test::pumpPending();
        ASSERT_EQ(hosts.back()->get_parent(), nullptr) << "the page is still there";
      }
    } else {
      // The same user signs in again, so a comparison of user ids could not tell the two sessions
      // apart; the reply still has to be dropped.
      auto auth = sl().get<services::AuthService>();
      test::await(auth->logout());
      signIn();
    }
    backend.answerHeld(Reply::json(200, {{"likes", 40}, {"isLiked", true}}));
    backend.roundTrip();
    test::pumpPending();
    // The actions object is still held by the fixture here, even when the page is destroyed, so it
    // can be read. It is released only after these checks.
    EXPECT_EQ(social.likes(), 3);
    EXPECT_TRUE(likeChanges.empty());
    actions.reset();
    if (!c.leave) leavePage();
  }
}

// The page and its social side go in the same turn as the tap, before the
// request could leave: the like, follow or comment is still sent, and its
// reply touches nothing.
TEST_F(SocialTest, ALikeFollowOrCommentGivenAsThePageGoesIsStillSent) {
  signIn();
  backend.on("POST", "/likes", Reply::json(200, {{"likes", 4}, {"isLiked", true}}));
  backend.on("POST", "/social/follow/:id", Reply::json(200, {{"following", true}}));
  backend.on("POST", "/comments", Reply::json(201, {{"_id", "c1"}}));
  struct Case {
    const char* name;
    std::function<void(VideoSocialActions&)> act;
    const char* path;
  };
  const Case cases[] = {
      {"like", [](VideoSocialActions& social) { social.darLike(); }, "/likes"},
      {"follow", [](VideoSocialActions& social) { social.toggleFollow(); }, "/social/follow/social-mgr"},
      {"comment",
       [](VideoSocialActions& social) {
         social.setCommentText("até já");
         social.sendComment();
       },
       "/comments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoSocialActions& social = open(videoBy("social-mgr", "marcos"));
    const size_t before = requestsTo("POST", c.path);
    c.act(social);
    // The actions are destroyed before the main loop has run, so the request cannot depend on them
    // to be sent. The social reference is dead from here on.
    actions.reset();
    leavePage();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", c.path) == before + 1; }));
    backend.roundTrip();
    test::pumpPending();
    // The backend accepts all three requests, so a callback reaching the released page would show
    // up in these values.
    EXPECT_TRUE(likeChanges.empty());
    EXPECT_EQ(commentsAdded, 0);
  }
}

TEST_F(SocialTest, FollowIsCheckedAtCreationOnlyForAnotherUsersVideo) {
  struct Case {
    const char* name;
    bool signedIn;
    // Without a value the plain video() is opened, which names no creator.
    std::optional<std::string> creator;
    bool checked;
  };
  const Case cases[] = {
      {"another creator", true, "social-mgr", true},
      {"own video", true, "social-user", false},
      {"no creator", true, std::nullopt, false},
      {"signed out", false, "social-mgr", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto auth = sl().get<services::AuthService>();
    if (c.signedIn && !auth->currentUser()) signIn();
    if (!c.signedIn && auth->currentUser()) test::await(auth->logout());
    // Resetting after the sign-in or sign-out keeps those requests out of the count, so the page's
    // own check is the first one seen. The status route has to be put back before the page opens,
    // because the check starts at once.
    backend.reset();
    backend.on("GET", "/social/status/:id", Reply::json(200, {{"following", true}}));
    VideoSocialActions& social = open(c.creator ? videoBy(*c.creator, "x") : video());
    if (c.checked) {
      ASSERT_TRUE(test::pumpUntil([&] { return social.isFollowing(); }));
      EXPECT_EQ(backend.requests().front().path, "/social/status/social-mgr");
    } else {
      // The round trip gives an unwanted check time to arrive before the count of 0 is trusted.
      backend.roundTrip();
      EXPECT_EQ(backend.requestCount(), 0u);
      EXPECT_FALSE(social.isFollowing());
    }
    actions.reset();
    leavePage();
  }
}

TEST_F(SocialTest, FollowToggleFollowsTheBackendsAnswer) {
  signIn();
  VideoSocialActions& social = open(videoBy("social-mgr", "marcos"));
  // The demo backend: not followed yet, and each post toggles.
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/social/status/social-mgr") == 1; }));
  // The status reply has to be in before the first toggle, or it could arrive late and overwrite
  // the state that the toggle set.
  backend.roundTrip();
  EXPECT_FALSE(social.isFollowing());
  social.toggleFollow();
  ASSERT_TRUE(test::pumpUntil([&] { return social.isFollowing(); }));
  social.toggleFollow();
  ASSERT_TRUE(test::pumpUntil([&] { return !social.isFollowing(); }));

  // Takes over from the demo route for the third post. The first two went to following and back,
  // so a failed third must leave the page not following.
  backend.on("POST", "/social/follow/:id", Reply::json(500, {{"error", "x"}}));
  social.toggleFollow();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/social/follow/social-mgr") == 3; }));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(social.isFollowing());
  EXPECT_EQ(requestsTo("POST", "/social/follow/social-mgr"), 3u);
}

TEST_F(SocialTest, ShopButtonOffersTheProductOnlineAndANoticeOffline) {
  struct Case {
    const char* name;
    services::ConnectivityResult network;
    // These fields are laid over the fixture's video, so a case names only what differs.
    json changes;
    std::optional<std::string> name_;  // none: the notice
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"offline",
       services::ConnectivityResult::None,
       {{"dynamicProduct", {{"id", "p-1"}, {"name", "Panela"}}}},
       std::nullopt,
       std::nullopt},
      {"product record",
       services::ConnectivityResult::Wifi,
       {{"dynamicProduct", {{"id", "p-1"}, {"name", "Panela <b>"}}}},
       "Panela <b>",
       "p-1"},
      {"link only: the title, no id",
       services::ConnectivityResult::Wifi,
       {{"shoppableLink", "https://loja/x"}},
       "videos/video_segurança-no_trabalho 1700000000123",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connectivity->set(c.network);
    // The provider learns of the new network in a later turn of the main loop. Opening the offer
    // sooner could still use the connectivity of the previous case.
    test::pumpUntil([&] {
      auto* offline = ui::StateScope::maybeRead<OfflineVideoProvider>(*shell);
      return offline && offline->connectivity() == c.network;
    });
    VideoSocialActions& social = open(video(c.changes));
    social.openProductOffer();
    ASSERT_EQ(shell->modalCount(), 1u);
    // Offline the notice takes the place of the offer even though this video has a product record.
    if (!c.name_) {
      EXPECT_EQ(shell->topContent()->get_accessible()->get_name(), "Recurso Indisponível");
      EXPECT_EQ(dynamic_cast<ProductSheet*>(shell->topContent()), nullptr);
      EXPECT_EQ(buttonsIn(*shell->topContent()).front()->get_label(), "Entendi");
      buttonsIn(*shell->topContent()).front()->clicked();
      EXPECT_EQ(shell->modalCount(), 0u);
    } else {
      auto* sheet = dynamic_cast<ProductSheet*>(shell->topContent());
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->productName(), *c.name_);
      // The label's plain text equals the raw name, tag characters included, so the name is shown
      // literally and not read as markup.
      EXPECT_EQ(sheet->nameLabel().get_text(), *c.name_);
      // With only a link there is no product record: the name falls back to the video's title and
      // the id stays empty.
      EXPECT_EQ(sheet->productId(), c.id);
      // A tinted sheet over the video: the theme's card would show through.
      EXPECT_TRUE(sheet->get_parent()->get_style_context()->has_class("transparent"));
    }
    // The product sheet is still open here, so this also checks that releasing the actions closes
    // it; the notice was closed by its own button.
    actions.reset();
    EXPECT_EQ(shell->modalCount(), 0u) << "the page's sheets close with it";
    leavePage();
    test::pumpPending();
  }
}

TEST_F(SocialTest, GiftSheetShowsTheVideo) {
  VideoSocialActions& social = open(video());
  social.showGiftSheet();
  auto* sheet = dynamic_cast<GiftSheet*>(shell->topContent());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->videoId(), "vid-1");
  // Only the sheet's own dark panel shows, not the theme's card around it.
  EXPECT_TRUE(sheet->get_parent()->get_style_context()->has_class("transparent"));
  // A second call while the sheet is open must not stack another one on top.
  social.showGiftSheet();
  EXPECT_EQ(shell->modalCount(), 1u);
}

}  // namespace
}  // namespace quorlen::app
