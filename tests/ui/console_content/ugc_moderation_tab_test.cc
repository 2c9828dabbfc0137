/*
 * Checks the queue of pending tips: what approving and rejecting send, what stays on screen after
 * a refusal, and how a failed first load is shown. The fixture answers the pending list, signs in
 * and shows the tab; tests then press the buttons of a card, found by the tip's id, or go through
 * the reject dialog. Results are read from the recorded moderation requests and from the cards and
 * messages left on screen. The recorded requests pile up during a test, so checks start from an
 * index or a count taken earlier.
 */
#include "app/console_content/ugc_moderation_tab.h"
#include "app/console_content/tip_reject_dialog.h"
#include "app/creation/ugc_provider.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

// The first tip has both ids and its widgets and requests go by public_id; the second has just
// _id, which is then used instead.
Json pendingTips() {
  return Json::array({
      {{"public_id", "pub-a"}, {"_id", "db-a"}, {"titulo", "Dica A"}, {"url", "https://media.example.test/a.mp4"}},
      {{"_id", "db-b"}, {"description", "Como usar a luva"}},
  });
}

class UgcModerationTabTest : public ContentTabsTest {
 protected:
  // The request count is checked along with the loading flag, since the provider is also idle
  // before the read begins.
  UgcModerationTab& showQueue(Reply pending = Reply::json(200, pendingTips())) {
    backend.on("GET", "/api/b2b/ugc/pending", std::move(pending));
    signIn(kManager);
    UgcModerationTab& tab = show(std::make_unique<UgcModerationTab>(nullptr));
    EXPECT_TRUE(test::pumpUntil(
        [&] { return requestsTo("/api/b2b/ugc/pending") > 0 && !scope->get<UgcProvider>().isLoading(); }));
    return tab;
  }

  // Keeps the moderation posts recorded at index `from` or later, so a caller can leave out those
  // of earlier cases.
  std::vector<test::RecordedRequest> moderations(size_t from = 0) const {
    std::vector<test::RecordedRequest> found;
    const auto all = backend.requests();
    for (size_t i = from; i < all.size(); ++i) {
      if (all[i].method == "POST" && all[i].path.ends_with("/moderate")) found.push_back(all[i]);
    }
    return found;
  }

  TipRejectDialog& openReject(UgcModerationTab& tab, const std::string& id) {
    EXPECT_TRUE(test::pumpUntil([&] { return named(tab, "btn_reject_" + id) != nullptr; }));
    dynamic_cast<Gtk::Button*>(named(tab, "btn_reject_" + id))->clicked();
    EXPECT_TRUE(test::pumpUntil([&] { return dynamic_cast<TipRejectDialog*>(topModal()) != nullptr; }));
    return *dynamic_cast<TipRejectDialog*>(topModal());
  }
};

// What each way through approval and rejection sends.
TEST_F(UgcModerationTabTest, ModerationSendsTheTipsIdAndTheTrimmedReason) {
  backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(200, Json{{"ok", true}}));
  struct Case {
    const char* name;
    std::string id;
    std::function<void(UgcModerationTab&)> act;
    std::optional<Json> body;  // none: nothing is sent
    std::string path;
    std::string snack;
  };
  // Returns an action to run later, so the id is captured by value. The inner lambda returns
  // nothing, which is what lets it use ASSERT.
  auto approve = [this](std::string id) {
    return [this, id](UgcModerationTab& tab) {
      Gtk::Button* button = nullptr;
      ASSERT_TRUE(test::pumpUntil([&] {
        button = dynamic_cast<Gtk::Button*>(named(tab, "btn_approve_" + id));
        return button != nullptr;
      }));
      button->clicked();
    };
  };
  // Types a reason in the dialog, then closes it with `how`.
  auto reject = [this](std::string reason, std::string how) {
    return [this, reason, how](UgcModerationTab& tab) {
      TipRejectDialog& dialog = openReject(tab, "pub-a");
      dialog.reason().setText(reason);
      if (how == "reject") dialog.rejectButton().clicked();
      if (how == "cancel") dialog.cancelButton().clicked();
      // Closes the top modal through the shell, with neither of the dialog's buttons pressed.
      if (how == "escape") shell->dismissTop();
    };
  };
  // The padded reason, with a no-break space in front, must arrive as "áudio ruim". A blank reason
  // is still a valid rejection and is sent as an empty string, while cancel and escape drop a
  // typed "x".
  const std::vector<Case> cases = {
      {"approve with both ids", "pub-a", approve("pub-a"), Json{{"status", "approved"}}, "/api/b2b/ugc/pub-a/moderate",
       "Vídeo aprovado com sucesso!"},
      {"approve with only _id", "db-b", approve("db-b"), Json{{"status", "approved"}}, "/api/b2b/ugc/db-b/moderate",
       "Vídeo aprovado com sucesso!"},
      {"reason trimmed", "pub-a", reject(" \u00a0áudio ruim  ", "reject"),
       Json{{"status", "rejected"}, {"rejectionReason", "áudio ruim"}}, "/api/b2b/ugc/pub-a/moderate",
       "Vídeo rejeitado e colaborador notificado."},
      {"blank reason", "pub-a", reject("   ", "reject"), Json{{"status", "rejected"}, {"rejectionReason", ""}},
       "/api/b2b/ugc/pub-a/moderate", "Vídeo rejeitado e colaborador notificado."},
      {"cancel", "pub-a", reject("x", "cancel"), std::nullopt, "", ""},
      {"escape", "pub-a", reject("x", "escape"), std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backend is shared by all six cases, so each looks only at requests recorded from this
    // index on.
    const size_t start = backend.requests().size();
    shell->messenger().clearSnackBars();
    UgcModerationTab& tab = showQueue();
    c.act(tab);
    if (c.body) {
      ASSERT_TRUE(snackShows(c.snack));
      const auto sent = moderations(start);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].path, c.path);
      EXPECT_EQ(sent[0].json(), *c.body);
      // The message may come before the card is gone, so its removal is awaited.
      EXPECT_TRUE(test::pumpUntil([&] { return named(tab, "ugc_card_" + c.id) == nullptr; }));
    } else {
      ASSERT_TRUE(test::pumpUntil([&] { return modalCount() == 0; }));
      // The round trip lets a request sent by mistake reach the backend before the list is checked
      // for being empty.
      backend.roundTrip();
      EXPECT_TRUE(moderations(start).empty());
      EXPECT_NE(named(tab, "ugc_card_" + c.id), nullptr);
    }
    shell->navigator().pop();
    test::pumpPending();
  }
}

// A refused moderation keeps the tip and says why; a rejection confirmed
// after the queue went is still sent, and nothing is said.
TEST_F(UgcModerationTabTest, FailuresKeepTheTipAndARejectionOutlivesTheQueue) {
  backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(500, Json{{"error", "x"}}));
  UgcModerationTab& tab = showQueue();
  Gtk::Button* approve = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    approve = dynamic_cast<Gtk::Button*>(named(tab, "btn_approve_pub-a"));
    return approve != nullptr;
  }));
  approve->clicked();
  ASSERT_TRUE(snackShows("Falha ao processar moderação."));
  EXPECT_NE(named(tab, "ugc_card_pub-a"), nullptr);

  TipRejectDialog& dialog = openReject(tab, "pub-a");
  dialog.reason().setText(" fora do tema ");
  // Already 1 here, from the refused approval, so the confirmed rejection must bring it to 2.
  const size_t sent = moderations().size();
  shell->messenger().clearSnackBars();
  backend.on("POST", "/api/b2b/ugc/:id/moderate", Reply::json(200, Json{{"ok", true}}));
  // Removes the queue's page while its dialog stays open. The dialog is used afterwards, so the
  // rejection may not depend on the tab still being alive.
  shell->navigator().pop();
  test::pumpPending();
  dialog.rejectButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return moderations().size() == sent + 1; }));
  EXPECT_EQ(moderations().back().path, "/api/b2b/ugc/pub-a/moderate");
  EXPECT_EQ(moderations().back().json(), (Json{{"status", "rejected"}, {"rejectionReason", "fora do tema"}}));
  // The reply has to come back and be handled before silence means anything; a message raised on
  // its arrival would show by then.
  backend.roundTrip();
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

// A failed or refused first load shows the failure and a retry, never the
// empty queue.
TEST_F(UgcModerationTabTest, AFailedFirstLoadShowsTheFailureAndRetries) {
  struct Case {
    const char* name;
    const char* email;
    int status;
  };
  // The manager meets a server error and the learner a refusal; both must end in the same failure
  // view.
  for (const Case& c : {Case{"server error", kManager, 500}, Case{"learner", kB2bUser, 403}}) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/b2b/ugc/pending", Reply::json(c.status, Json{{"error", "x"}}));
    signIn(c.email);
    UgcModerationTab& tab = show(std::make_unique<UgcModerationTab>(nullptr));
    ASSERT_TRUE(test::pumpUntil([&] { return named(tab, "ugc_load_failed") != nullptr; }));
    EXPECT_FALSE(shows(tab, "Nenhuma dica UGC pendente!"));
    const size_t before = requestsTo("/api/b2b/ugc/pending");
    // Swapped in before the press, so the retry gets an empty list and the empty-queue text is now
    // correct.
    backend.on("GET", "/api/b2b/ugc/pending", Reply::json(200, Json::array()));
    button(tab, "Tentar Novamente")->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return shows(tab, "Nenhuma dica UGC pendente!"); }));
    EXPECT_EQ(requestsTo("/api/b2b/ugc/pending"), before + 1);
    shell->navigator().pop();
    test::pumpPending();
  }
}

}  // namespace
}  // namespace quorlen::app
