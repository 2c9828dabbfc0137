/*
 * Opens the comment sheet over a video page and checks reading, sending and mentioning against a
 * fake backend. The actions object keeps the draft and the comment count and opens the sheet; the
 * sheet shows the list and feeds its text back to that object. Scripted replies are set before the
 * sheet opens, because opening it requests the list. Where a case loop builds several pages,
 * actions is dropped before the page is left. backend.roundTrip() gives an answer or a stray
 * request time to arrive before a check that nothing changed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/feed/comment_sheet.h"
#include "platform/ui/overlays/draggable_sheet.h"
#include "tests/ui/feed/social_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;
using Rows = std::vector<std::pair<std::string, std::string>>;

class CommentSheetTest : public SocialTest {
 protected:
  // Opens the sheet and waits until its list has loaded (or failed).
  CommentSheet& openSheet() {
    actions->showCommentDialog();
    CommentSheet* sheet = actions->commentSheet();
    if (!sheet) throw std::runtime_error("no comment sheet");
    test::pumpUntil([&] { return sheet->shownState() != "loading"; });
    return *sheet;
  }
  size_t commentReads() const { return requestsTo("GET", "/comments"); }
};

TEST_F(CommentSheetTest, OpensAsADraggableSheetAndShowsTheListAFailureOrNothingYet) {
  struct Case {
    const char* name;
    Reply reply;
    std::string state;
    Rows rows;
  };
  // The rows in the first case cover three rules: markup in a comment is shown as plain
  // characters, a missing username becomes Anônimo, and a missing text becomes an empty string. An
  // answer that succeeds but holds an object instead of an array counts as a failure, not as an
  // empty list.
  const Case cases[] = {
      {"comments",
       Reply::json(200, json::array({{{"username", "ana"}, {"text", "<i>oi</i>"}, {"userId", "social-user"}},
                                     {{"text", "sem nome"}},
                                     {{"username", "bia"}}})),
       "list",
       {{"ana", "<i>oi</i>"}, {"Anônimo", "sem nome"}, {"bia", ""}}},
      {"none yet", Reply::json(200, json::array()), "empty", {}},
      {"server failure", Reply::json(500, {{"error", "x"}}), "failed", {}},
      {"not a list", Reply::json(200, {{"comments", 1}}), "failed", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/comments", c.reply);
    open(video());
    CommentSheet& sheet = openSheet();
    auto* draggable = dynamic_cast<ui::DraggableSheet*>(shell->topContent());
    ASSERT_NE(draggable, nullptr);
    EXPECT_DOUBLE_EQ(draggable->fraction(), 0.6);
    EXPECT_DOUBLE_EQ(draggable->extent().min, 0.3);
    EXPECT_DOUBLE_EQ(draggable->extent().max, 0.9);
    EXPECT_EQ(sheet.shownState(), c.state);
    EXPECT_EQ(sheet.rowTexts(), c.rows);
    // A failed read never passes for a video nobody has commented on.
    EXPECT_EQ(sheet.failureLabel().get_mapped(), c.state == "failed");
    EXPECT_EQ(sheet.emptyLabel().get_mapped(), c.state == "empty");
    const auto sent = backend.requests().back();
    EXPECT_EQ(sent.queryValue("videoId"), "vid-1");
    // Nobody is signed in here, and the list is read without an Authorization header.
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    actions.reset();
    leavePage();
    test::pumpPending();
  }
}

TEST_F(CommentSheetTest, SendingTrimsCountsOnlyAcceptedCommentsAndKeepsRefusedText) {
  signIn();
  struct Case {
    const char* name;
    Reply reply;
    bool accepted;
    std::string snack;
  };
  const Case cases[] = {
      {"accepted", Reply::json(201, {{"_id", "c1"}}), true, ""},
      {"comments off", Reply::json(403, {{"error", "off"}}), false, "Comentários desativados pelo Manager."},
      {"server failure", Reply::text(500, "boom"), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Snack bars and the callback counter outlast a page, so they are cleared for each case.
    // Requests pile up as well, hence the baselines taken below.
    shell->messenger().clearSnackBars();
    commentsAdded = 0;
    backend.on("GET", "/comments", Reply::json(200, json::array()));
    backend.on("POST", "/comments", c.reply);
    open(video());
    CommentSheet& sheet = openSheet();
    const size_t reads = commentReads();
    const size_t postsBefore = posts("/comments").size();
    sheet.input().set_text("  hi  ");
    sheet.sendButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return posts("/comments").size() == postsBefore + 1; }));
    // Only the posted text is trimmed: the two spaces on either side go, while the field itself
    // keeps them until the comment is accepted.
    EXPECT_EQ(posts("/comments").back(), json({{"videoId", "vid-1"}, {"text", "hi"}}));
    if (c.accepted) {
      ASSERT_TRUE(test::pumpUntil([&] { return commentReads() == reads + 1; })) << "the list is read again";
      // The page starts at 2 comments: an accepted one makes it 3 and fires the callback once, a
      // refused one leaves both alone.
      EXPECT_EQ(actions->commentsCount(), 3);
      EXPECT_EQ(commentsAdded, 1);
      EXPECT_EQ(sheet.input().get_text(), "");
      EXPECT_EQ(actions->commentText(), "");
    } else {
      backend.roundTrip();
      test::pumpPending();
      EXPECT_EQ(actions->commentsCount(), 2);
      EXPECT_EQ(commentsAdded, 0);
      EXPECT_EQ(commentReads(), reads);
      EXPECT_EQ(sheet.input().get_text(), "  hi  ");
      EXPECT_NE(actions->commentSheet(), nullptr) << "the sheet stays open";
    }
    EXPECT_EQ(snack(), c.snack);
    actions.reset();
    leavePage();
    test::pumpPending();
  }
  // The 500 shows the user no snack bar and is found in the log instead.
  EXPECT_EQ(countLogged("❌ Failed to add comment: boom"), 1u);
}

TEST_F(CommentSheetTest, BlankCommentsAreNotSentAndUnsentTextSurvivesReopening) {
  signIn();
  open(video());
  CommentSheet& first = openSheet();
  first.input().set_text("   ");
  first.sendButton().clicked();
  first.input().set_text("rascunho");
  // Dismissing destroys the sheet, so first must not be used again. The text outlives it in
  // actions, and the next sheet starts with it.
  shell->dismissTop();
  test::pumpPending();
  EXPECT_EQ(actions->commentSheet(), nullptr);

  CommentSheet& again = openSheet();
  EXPECT_EQ(again.input().get_text(), "rascunho");
  backend.roundTrip();
  EXPECT_TRUE(posts("/comments").empty());
}

TEST_F(CommentSheetTest, MentionsDependOnTheRoleAndTheAuthorAndAreInsertedOnce) {
  const json list = json::array({{{"username", "ana"}, {"userId", "social-user"}, {"text", "a"}},
                                 {{"username", "marcos"}, {"userId", "social-mgr"}, {"text", "b"}},
                                 {{"username", "zé"}, {"userId", "other"}, {"text", "c"}}});
  struct Case {
    const char* name;
    const char* user;
    std::string creator;
    std::vector<std::string> chips;
    size_t atButtons;
  };
  // Learners may mention the author, but not on their own video. Moderators get @everyone in both
  // cases, and the author's chip only on another's video. Two at-buttons for three rows:
  // social-mgr is the moderator, and that row gets none.
  const Case cases[] = {
      {"learner on another's video", kSocialUser, "social-mgr", {"Mencionar @marcos"}, 0},
      {"learner on own video", kSocialUser, "social-user", {}, 0},
      {"moderator on another's video", kModerator, "social-user", {"Mencionar @ana", "Mencionar @everyone"}, 2},
      {"moderator on own video", kModerator, "social-mgr", {"Mencionar @everyone"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.user);
    backend.on("GET", "/comments", Reply::json(200, list));
    const std::string creatorName = c.creator == "social-mgr" ? "marcos" : "ana";
    open(videoBy(c.creator, creatorName));
    CommentSheet& sheet = openSheet();
    std::vector<std::string> chips;
    for (Gtk::Button* chip : sheet.mentionChips()) chips.push_back(chip->get_accessible()->get_name());
    EXPECT_EQ(chips, c.chips);
    EXPECT_EQ(sheet.mentionButtons().size(), c.atButtons) << "none on the moderator's own comments";
    actions.reset();
    leavePage();
    test::pumpPending();
  }

  // The moderator's buttons and chips put each mention in front, once.
  signIn(kModerator);
  backend.on("GET", "/comments", Reply::json(200, list));
  open(videoBy("social-user", "ana"));
  CommentSheet& sheet = openSheet();
  sheet.input().set_text("bom trabalho");
  // The last chip is @everyone; the second click finds the mention already there and adds nothing.
  sheet.mentionChips().back()->clicked();
  sheet.mentionChips().back()->clicked();
  EXPECT_EQ(sheet.input().get_text(), "@everyone bom trabalho");
  // The last button belongs to the last row, zé. A new mention goes in front of what is there, so
  // the order is the reverse of the clicks.
  sheet.mentionButtons().back()->clicked();
  EXPECT_EQ(sheet.input().get_text(), "@zé @everyone bom trabalho");
  // The cursor ends up behind the text. Glib::ustring counts characters, as the entry's position
  // does: 26 here, although é makes it 27 bytes in UTF-8.
  EXPECT_EQ(sheet.input().get_position(), int(Glib::ustring(sheet.input().get_text()).size()));
  EXPECT_EQ(actions->commentText(), "@zé @everyone bom trabalho");
}

TEST_F(CommentSheetTest, DemoCommentsRoundTripAndAVideoWithCommentsOffOpensNoSheet) {
  signIn();
  open(video({{"public_id", "demo-social-1"}, {"commentsCount", 3}}));
  CommentSheet& sheet = openSheet();
  ASSERT_EQ(sheet.rowCount(), 3u);
  sheet.input().set_text("Vou testar hoje!");
  sheet.input().activate();
  ASSERT_TRUE(test::pumpUntil([&] { return sheet.rowCount() == 4 && sheet.shownState() == "list"; }));
  EXPECT_EQ(sheet.rowTexts().back(), std::make_pair(std::string("ana"), std::string("Vou testar hoje!")));
  EXPECT_EQ(actions->commentsCount(), 4);
  actions.reset();
  leavePage();
  test::pumpPending();

  VideoSocialActions& closed = open(video({{"public_id", "demo-social-2"}, {"allowComments", false}}));
  closed.showCommentDialog();
  EXPECT_EQ(shell->modalCount(), 0u);
  // Where the company turned comments off, the backend refuses them too.
  closed.setCommentText("oi");
  closed.sendComment();
  ASSERT_TRUE(test::pumpUntil([&] { return snack() == "Comentários desativados pelo Manager."; }));
}

TEST_F(CommentSheetTest, ACommentAcceptedAfterTheSheetClosedStillCountsAndTouchesNoSheet) {
  signIn();
  backend.on("GET", "/comments", Reply::json(200, json::array()));
  // Holds the answer back until answerHeld(), so the sheet can be closed while the comment is on
  // its way.
  backend.on("POST", "/comments", Reply::never());
  open(video());
  CommentSheet& sheet = openSheet();
  sheet.input().set_text("enviado");
  sheet.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return posts("/comments").size() == 1; }));
  shell->dismissTop();
  // The overlay buries the closed sheet on the next idle.
  test::pumpPending();
  ASSERT_EQ(actions->commentSheet(), nullptr);
  backend.answerHeld(Reply::json(201, {{"_id", "c1"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return actions->commentsCount() == 3; }));
  EXPECT_EQ(commentsAdded, 1);
  EXPECT_EQ(actions->commentText(), "");
  // Still the single read from opening: without a sheet there is no list to refresh.
  EXPECT_EQ(requestsTo("GET", "/comments"), 1u);
}

TEST_F(CommentSheetTest, TheSheetClosesWithThePageAndALateListIsDropped) {
  backend.on("GET", "/comments", Reply::never());
  open(video());
  // openSheet() is not used, since it would wait for a list that is held back.
  actions->showCommentDialog();
  ASSERT_NE(actions->commentSheet(), nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return commentReads() == 1; }));
  actions.reset();
  EXPECT_EQ(shell->modalCount(), 0u);
  // The answer comes for a sheet that is already closed. No expectation follows; getting through
  // the delivery without touching the sheet is the check.
  backend.answerHeld(Reply::json(200, json::array({{{"username", "late"}}})));
  backend.roundTrip();
  test::pumpPending();
}

}  // namespace
}  // namespace quorlen::app
