/*
 * Tests the password rules as plain functions, then the dialog that applies them, from typing to
 * the PATCH of the profile. The dialog judges the text twice: as typed, to light the requirement
 * rows and enable Save, and again trimmed, when Save is pressed. The fixture keeps the task from
 * show(), which a test reads once the dialog has closed, and filters the recorded requests down to
 * profile changes.
 */
#include "app/console/admin_change_password_dialog.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using PasswordJson = nlohmann::ordered_json;
using test::Reply;

class PasswordDialogTest : public ConsoleTest {
 protected:
  AdminChangePasswordDialog& openDialog(bool localized = true) {
    signIn(kManager);
    // Has to happen before the page is built, so that the dialog finds no localizations above it.
    if (!localized) language.reset();
    Gtk::Label& page = show(std::make_unique<Gtk::Label>("console"));
    result = std::make_unique<async::Task<std::optional<bool>>>(AdminChangePasswordDialog::show(page));
    AdminChangePasswordDialog* dialog = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(page);
      dialog = host ? dynamic_cast<AdminChangePasswordDialog*>(host->topContent()) : nullptr;
      return dialog != nullptr;
    }));
    return *dialog;
  }
  std::vector<test::RecordedRequest> profilePatches() const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.method == "PATCH" && request.path == "/auth/profile") found.push_back(request);
    }
    return found;
  }
  std::unique_ptr<async::Task<std::optional<bool>>> result;
};

TEST(AdminPasswordChecks, CountCharactersAndAcceptTheListedSymbols) {
  struct Case {
    std::string password;
    bool length;
    bool special;
  };
  // Length counts characters, not bytes: seven "á" take 14 bytes in UTF-8 and are still too short.
  // One digit or listed symbol is enough for the second rule; quote, comma and @ are listed, while
  // hyphen, underscore and plus are not.
  for (const Case& c : std::vector<Case>{{"abcdefgh", true, false},
                                         {"abcdefg", false, false},
                                         // Seven characters in more than eight bytes.
                                         {"ááááááá", false, false},
                                         {"çççççççç", true, false},
                                         {"abc1", false, true},
                                         {"a\"b", false, true},
                                         {"a,b@c", false, true},
                                         {"a-b_c+d", false, false},
                                         {"", false, false}}) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(AdminChangePasswordDialog::hasMinLength(c.password), c.length);
    EXPECT_EQ(AdminChangePasswordDialog::hasNumberOrSpecial(c.password), c.special);
  }
  // Two empty texts do not count as a match, so an untouched form does not show that row as met.
  EXPECT_FALSE(AdminChangePasswordDialog::passwordsMatch("", ""));
  EXPECT_FALSE(AdminChangePasswordDialog::passwordsMatch("abcdefgh ", "abcdefgh"));
  EXPECT_TRUE(AdminChangePasswordDialog::passwordsMatch("abcdefgh", "abcdefgh"));
}

TEST_F(PasswordDialogTest, TheButtonFollowsTheTypedTextsAndTheSaveTheTrimmedOnes) {
  AdminChangePasswordDialog& dialog = openDialog(false);
  // Without localizations above it, the short Portuguese first row.
  EXPECT_EQ(dialog.requirementLabel(0).get_text(), "Mínimo de 8 caracteres");
  struct Case {
    const char* password;
    const char* confirmation;
    bool rows[3];
    bool enabled;
  };
  // Save needs the length and the match but not the digit or symbol, as the second case shows. In
  // the third, the trailing space makes nine characters against eight, so the length holds and the
  // match fails.
  const std::vector<Case> cases = {
      {"", "", {false, false, false}, false},
      {"abcdefgh", "abcdefgh", {true, false, true}, true},
      {"abcdefgh ", "abcdefgh", {true, false, false}, false},
      {"  abcdef  ", "  abcdef  ", {true, false, true}, true},
  };
  // All cases are typed into the same dialog, and the last one leaves its texts in the fields for
  // the save below, so it has to stay last.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.password + "'");
    dialog.passwordField().set_text(c.password);
    dialog.confirmationField().set_text(c.confirmation);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(dialog.requirementMet(row), c.rows[row]) << row;
    EXPECT_EQ(dialog.saveButton().get_sensitive(), c.enabled);
  }
  // Ten characters as typed, six once trimmed: refused without a request.
  dialog.saveButton().clicked();
  test::pumpPending();
  EXPECT_TRUE(dialog.errorLabel().get_mapped());
  EXPECT_EQ(dialog.errorLabel().get_text(), "A senha deve ter no mínimo 8 caracteres.");
  backend.roundTrip();
  EXPECT_TRUE(profilePatches().empty());

  // Trimming leaves eleven characters, enough for the second check, and the trimmed form is what
  // gets sent.
  dialog.passwordField().set_text(" nova-senha1 ");
  dialog.confirmationField().set_text(" nova-senha1 ");
  dialog.saveButton().clicked();
  ASSERT_TRUE(snackShows("Senha alterada com sucesso!"));
  ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
  EXPECT_EQ(result->result(), std::optional<bool>(true));
  ASSERT_EQ(profilePatches().size(), 1u);
  // The comparison is exact: the body holds the password alone, without the confirmation.
  EXPECT_EQ(PasswordJson::parse(profilePatches()[0].body), (PasswordJson{{"password", "nova-senha1"}}));
  EXPECT_FALSE(profilePatches()[0].header("x-api-key"));
  EXPECT_EQ(profilePatches()[0].header("Authorization"), "Bearer demo-token-b2b-mgr");
}

TEST_F(PasswordDialogTest, ARefusalFillsTheRedBoxAndNothingClosesWhileBusy) {
  // Holds the reply back, so that the dialog stays busy until answerHeld() is called.
  backend.on("PATCH", "/auth/profile", Reply::never());
  AdminChangePasswordDialog& dialog = openDialog();
  EXPECT_EQ(dialog.requirementLabel(0).get_text(), "A senha deve ter no mínimo 8 caracteres.");
  dialog.passwordField().set_text("abcdefgh");
  dialog.confirmationField().set_text("abcdefgh");
  dialog.saveButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return profilePatches().size() == 1; }));
  EXPECT_TRUE(dialog.busy());
  EXPECT_FALSE(dialog.saveButton().get_sensitive());
  EXPECT_FALSE(dialog.cancelButton().get_sensitive());
  // Calls finish() directly because the greyed Cancel button cannot be pressed; the task must stay
  // open while the request is pending.
  dialog.finish(false);
  test::pumpPending();
  EXPECT_FALSE(result->done());

  backend.answerHeld(Reply::json(400, PasswordJson{{"error", "Senha fraca"}}));
  ASSERT_TRUE(test::pumpUntil([&] { return !dialog.busy(); }));
  // The backend's own text goes into the dialog's error box, not into a snack bar, and both fields
  // keep what was typed.
  EXPECT_EQ(dialog.errorLabel().get_text(), "Senha fraca");
  EXPECT_TRUE(dialog.errorLabel().get_mapped());
  EXPECT_EQ(dialog.passwordField().get_text(), "abcdefgh");
  EXPECT_EQ(dialog.confirmationField().get_text(), "abcdefgh");
  EXPECT_FALSE(shell->messenger().isShowing());

  // Once no longer busy, Cancel works again and closes with false, not with an empty result.
  dialog.cancelButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return result->done(); }));
  EXPECT_EQ(result->result(), std::optional<bool>(false));
}

}  // namespace
}  // namespace quorlen::app
