/*
 * Opens the report sheet over a video page and checks its reasons, the request it sends and how it
 * treats the reply. A test opens a page, shows the sheet through the page's social actions, picks
 * a reason by its label and clicks send. Only a 201 closes the sheet with thanks; after another
 * status it stays open with its choice, ready to send again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/report_sheet.h"
#include "tests/ui/feed/social_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;

class ReportSheetTest : public SocialTest {
 protected:
  // Throws instead of returning null because the callers need a reference; GoogleTest reports the
  // exception as a failure of the test that called it.
  ReportSheet& openSheet() {
    actions->showReportDialog();
    ReportSheet* sheet = actions->reportSheet();
    if (!sheet) throw std::runtime_error("no report sheet");
    return *sheet;
  }
  // Looks for an exact label match, so a changed wording ends the test with the missing label
  // named.
  Gtk::RadioButton& reason(ReportSheet& sheet, const std::string& label) {
    for (Gtk::RadioButton* button : sheet.reasonButtons()) {
      if (button->get_label() == label) return *button;
    }
    throw std::runtime_error("no reason " + label);
  }
};

TEST_F(ReportSheetTest, OffersTheSixReasonsWithNoneChosenAndSendsOnlyOnceOneIs) {
  open(video());
  ReportSheet& sheet = openSheet();
  std::vector<std::string> labels;
  for (Gtk::RadioButton* button : sheet.reasonButtons()) {
    labels.push_back(button->get_label());
    // A GTK radio group normally starts with its first button active, so having none chosen takes
    // extra work in the sheet and is checked button by button.
    EXPECT_FALSE(button->get_active());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Conteúdo Inapropriado", "Spam ou Fraude", "Assédio ou Bullying",
                                              "Direitos Autorais", "Desinformação", "Outros"}));
  EXPECT_FALSE(sheet.sendButton().get_sensitive());
  EXPECT_EQ(sheet.selectedReason(), std::nullopt);
  reason(sheet, "Desinformação").set_active(true);
  EXPECT_TRUE(sheet.sendButton().get_sensitive());
  EXPECT_EQ(sheet.selectedReason(), "Desinformação");

  // Cancel closes without sending; the next opening starts with no reason.
  sheet.cancelButton().clicked();
  EXPECT_EQ(shell->modalCount(), 0u);
  // Lets the closing finish before the sheet is opened again.
  test::pumpPending();
  ReportSheet& again = openSheet();
  EXPECT_EQ(again.selectedReason(), std::nullopt);
  EXPECT_FALSE(again.sendButton().get_sensitive());
  backend.roundTrip();
  EXPECT_EQ(requestsTo("POST", "/moderation/report"), 0u);
}

TEST_F(ReportSheetTest, AnAcceptedReportClosesWithThanksAndARefusalKeepsTheSheetAndReason) {
  struct Case {
    const char* name;
    bool signedIn;
    Reply reply;
    bool accepted;
  };
  const Case cases[] = {
      {"signed in, accepted", true, Reply::json(201, {{"message", "ok"}}), true},
      {"signed out: sent without a token", false, Reply::json(201, {{"message", "ok"}}), true},
      {"server failure", true, Reply::json(500, {{"error", "x"}}), false},
      {"200 is not an acceptance", true, Reply::json(200, {{"message", "ok"}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto auth = sl().get<services::AuthService>();
    // Brings the session to what the case needs: the second case signs out, the third signs in
    // again and the fourth keeps that session.
    if (c.signedIn && !auth->currentUser()) signIn();
    if (!c.signedIn && auth->currentUser()) test::await(auth->logout());
    // The thanks from an earlier case would otherwise be read as the result of this one.
    shell->messenger().clearSnackBars();
    backend.on("POST", "/moderation/report", c.reply);
    open(video());
    ReportSheet& sheet = openSheet();
    reason(sheet, "Spam ou Fraude").set_active(true);
    // The backend is not reset between cases, so the total keeps growing and only the difference
    // counts.
    const size_t before = requestsTo("POST", "/moderation/report");
    sheet.sendButton().clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/moderation/report") == before + 1; }));
    const auto sent = backend.requests().back();
    EXPECT_EQ(json::parse(sent.body), json({{"videoId", "vid-1"}, {"reason", "Spam ou Fraude"}}));
    EXPECT_EQ(sent.header("Authorization").has_value(), c.signedIn);
    if (c.accepted) {
      ASSERT_TRUE(test::pumpUntil([&] { return shell->modalCount() == 0; }));
      EXPECT_EQ(snack(), "Denúncia enviada com sucesso. Obrigado!");
    } else {
      // A refusal leaves no visible change to wait for, so the round trip and the pump give the
      // reply time to be handled first.
      backend.roundTrip();
      test::pumpPending();
      EXPECT_EQ(shell->modalCount(), 1u);
      EXPECT_EQ(actions->reportSheet(), &sheet);
      EXPECT_EQ(sheet.selectedReason(), "Spam ou Fraude");
      EXPECT_TRUE(sheet.sendButton().get_sensitive());
      EXPECT_EQ(snack(), "");
    }
    // Releasing the actions closes a sheet that a refusal left open, so the next case starts
    // without a modal.
    actions.reset();
    leavePage();
    test::pumpPending();
  }
}

TEST_F(ReportSheetTest, AReplyAfterTheSheetClosedChangesNothing) {
  signIn();
  backend.on("POST", "/moderation/report", Reply::never());
  open(video());
  ReportSheet& sheet = openSheet();
  reason(sheet, "Outros").set_active(true);
  // The held request makes the order certain: the send is out, the sheet closes, and only then
  // does the 201 arrive. The thanks must not show any more.
  sheet.sendButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", "/moderation/report") == 1; }));
  sheet.cancelButton().clicked();
  backend.answerHeld(Reply::json(201, {{"message", "ok"}}));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(snack(), "");
  EXPECT_EQ(shell->modalCount(), 0u);
}

}  // namespace
}  // namespace quorlen::app
