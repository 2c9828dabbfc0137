/*
 * Drives the profile editor inside the running app: each test starts the app, signs in over the
 * test backend, opens the editor on the navigator and works its real widgets. The fixture keeps
 * the task returned by the push, and its outcome tells a saved profile (true) from a plain close
 * (no value). Effects are read from the messenger, from the requests the backend recorded, and
 * from the signed-in user held by the auth service. Several tests make a round trip to the backend
 * before counting requests, so that a late one would be seen.
 */
#include "app/account/edit_profile_screen.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <atk/atk.h>
#include <gdkmm/pixbuf.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/account/login_screen.h"
#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/preferences/language_provider.h"
#include "app/core/services/auth_service.h"
#include "platform/log/log.h"
#include "platform/services/fake_image_picker.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data_uploads.h"
#include "tests/ui/core/root_view_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

// ATK returns null for an object without a name. Turning that into an empty string lets a missing
// name fail the comparison, where building a std::string from null would be undefined.
std::string accessibleName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

class EditProfileScreenTest : public RootViewTest {
 protected:
  // Runs before startApp(), so the app comes up with the upload address and the picker already in
  // place. The settings are process-wide, which is why the destructor puts the defaults back. The
  // shared pointer stays with the test, which queues the picker's answers through it.
  EditProfileScreenTest() {
    test::installUploadSampleData(backend);
    AppSettings settings;
    settings.mediaUploadBaseUrl = backend.baseUrl() + "/v1_1";
    AppSettings::replace(settings);
    picker = std::make_shared<services::FakeImagePicker>();
    sl().registerInstance<services::ImagePicker>(picker);
  }
  ~EditProfileScreenTest() override {
    stop();
    AppSettings::restoreDefaults();
  }

  services::AuthService& hub() { return *sl().get<services::AuthService>(); }
  ui::Navigator& navigator() { return app->shell()->navigator(); }
  ui::Messenger& messenger() { return app->shell()->messenger(); }

  void startApp() {
    // Stored before start(), so that the onboarding is already marked as done when the app comes
    // up.
    test::await(preferences().setBool("onboarding_completed", true));
    start();
    ASSERT_TRUE(waitForPhase(TamsyApp::Phase::Themed)) << logs.joined();
  }

  void signIn(const std::string& email, const std::string& password = kPassword) {
    std::optional<std::string> error = test::await(hub().login(email, password));
    ASSERT_EQ(error, std::nullopt);
  }

  // The editor over whatever the navigator shows; its result lands in `result`.
  EditProfileScreen& openEditor() {
    // Replaces the task of any earlier editor, so closed() and result speak of the latest one.
    result.emplace(navigator().pushForResult<bool>(std::make_unique<EditProfileScreen>()));
    test::pumpPending();
    auto* editor = dynamic_cast<EditProfileScreen*>(&navigator().top()->page());
    if (!editor) throw std::runtime_error("the editor is not on top");
    return *editor;
  }

  bool closed() const { return result && result->done(); }

  size_t requestsTo(const std::string& method, const std::string& prefix) const {
    size_t count = 0;
    // rfind(prefix, 0) can match only at position 0, which makes it a starts-with test; each match
    // adds 1 to the count.
    for (const auto& r : backend.requests()) count += r.method == method && r.path.rfind(prefix, 0) == 0;
    return count;
  }
  size_t profilePatches() const { return requestsTo("PATCH", "/auth/profile"); }
  size_t imageUploads() const { return requestsTo("POST", "/v1_1/"); }
  nlohmann::json lastPatchBody() const {
    // The lambda copies the request list once and returns it reversed, so the first match is the
    // newest PATCH. Without any PATCH the result is a JSON null.
    for (const auto& r : [&] {
           auto all = backend.requests();
           return std::vector<test::RecordedRequest>(all.rbegin(), all.rend());
         }()) {
      if (r.method == "PATCH" && r.path == "/auth/profile") return nlohmann::json::parse(r.body);
    }
    return nullptr;
  }

  bool waitForMessage(const std::string& text) {
    // Both conditions matter: the text alone could belong to a message that has gone. A loop
    // expecting the same text again has to clear the messages first.
    return test::pumpUntil([&] { return messenger().isShowing() && messenger().currentText() == text; });
  }

  void fill(EditProfileScreen& editor, const std::string& fullName, const std::string& username,
            const std::string& password, const std::string& bio) {
    editor.fullNameEntry().set_text(fullName);
    editor.usernameEntry().set_text(username);
    editor.passwordEntry().set_text(password);
    editor.bioView().get_buffer()->set_text(bio);
  }

  std::filesystem::path writePicture() {
    // A real PNG of 8 by 8 pixels, since the avatar test waits for the picture to be shown again
    // after the upload. Repeated calls write the same path.
    const std::filesystem::path path = pictures.path() / "Minha Foto.png";
    Glib::RefPtr<Gdk::Pixbuf> pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 8, 8);
    pixbuf->fill(0x3366FFFF);
    pixbuf->save(path.string(), "png");
    return path;
  }

  std::shared_ptr<services::FakeImagePicker> picker;
  // Two layers of optional: the outer one is empty until an editor has been opened, the inner one
  // has no value when the editor closed without a save.
  std::optional<async::Task<std::optional<bool>>> result;
  test::TempDir pictures;
};

TEST_F(EditProfileScreenTest, OpensFilledFromTheSignedInUser) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  EXPECT_EQ(editor.usernameEntry().get_text(), "bruno");
  EXPECT_EQ(editor.fullNameEntry().get_text(), "Bruno Alves");
  EXPECT_EQ(editor.emailEntry().get_text(), "bruno@acme.demo");
  EXPECT_FALSE(editor.emailEntry().get_sensitive());
  EXPECT_EQ(editor.passwordEntry().get_text(), "");
  EXPECT_FALSE(editor.passwordEntry().get_visibility());
  EXPECT_EQ(editor.bioView().get_buffer()->get_text(), "");
  EXPECT_EQ(editor.companyLabel().get_text(), "Acme Academy");
  EXPECT_EQ(editor.profilePictureUrl(), std::nullopt);
  EXPECT_TRUE(editor.avatarImage().showsPlaceholder());
  EXPECT_EQ(editor.titleLabel().get_text(), "Editar Perfil");
  EXPECT_EQ(editor.saveButton().get_label(), "SALVAR");
  EXPECT_TRUE(editor.saveButton().get_visible());
  EXPECT_FALSE(editor.savingCover().get_visible());
  EXPECT_EQ(computedBackground(editor), ui::colors::black);
  EXPECT_EQ(computedBackground(editor.savingCover()), ui::Color(0x73000000));

  // Every control is named; fields by their visible label.
  EXPECT_EQ(accessibleName(editor.fullNameEntry()), "Nome Completo");
  EXPECT_EQ(accessibleName(editor.usernameEntry()), "Nome de usuário");
  EXPECT_EQ(accessibleName(editor.emailEntry()), "E-mail (Não pode ser alterado)");
  EXPECT_EQ(accessibleName(editor.passwordEntry()), "Nova Senha (Deixe em branco para manter)");
  EXPECT_EQ(accessibleName(editor.bioView()), "Bio");
  EXPECT_EQ(accessibleName(editor.closeButton()), "Fechar");
  EXPECT_EQ(accessibleName(editor.saveButton()), "SALVAR");
  EXPECT_EQ(accessibleName(editor.avatarButton()), "Alterar foto de perfil");
}

TEST_F(EditProfileScreenTest, MissingValuesOpenEmptyAndTheCompanyAsNotAvailable) {
  // A user record without full name, bio, picture or configuration, and
  // markup that must stay text.
  nlohmann::ordered_json user = {{"_id", "u-plain"},    {"username", "<b>zed</b>"}, {"email", "zed@plain.demo"},
                                 {"fullName", nullptr}, {"bio", nullptr},           {"role", "user"}};
  // Replaces the sample login route, so the user record reaches the app just as written above,
  // with nulls for the full name and bio and no key at all for picture or configuration.
  backend.on("POST", "/auth/login", Reply::json(200, {{"token", "plain-token-1234"}, {"user", user}}));
  startApp();
  signIn("zed@plain.demo");
  EditProfileScreen& editor = openEditor();
  EXPECT_EQ(editor.usernameEntry().get_text(), "<b>zed</b>");
  EXPECT_EQ(editor.fullNameEntry().get_text(), "");
  EXPECT_EQ(editor.bioView().get_buffer()->get_text(), "");
  EXPECT_EQ(editor.passwordEntry().get_text(), "");
  EXPECT_EQ(editor.companyLabel().get_text(), "N/A");
  EXPECT_TRUE(editor.avatarImage().showsPlaceholder());

  // Nobody signed in: everything empty.
  test::await(hub().logout());
  EditProfileScreen& empty = openEditor();
  EXPECT_EQ(empty.usernameEntry().get_text(), "");
  EXPECT_EQ(empty.emailEntry().get_text(), "");
  EXPECT_EQ(empty.companyLabel().get_text(), "N/A");
}

TEST_F(EditProfileScreenTest, TitleAndSaveFollowTheLanguage) {
  struct Case {
    std::string code;
    std::string title;
    std::string save;
  };
  // Spanish and Portuguese share the title "Editar Perfil", so the order matters. Each title
  // differs from the one before it, starting from Portuguese; otherwise the wait on the title
  // would pass at once and the save label could be read before the switch.
  const Case cases[] = {
      {"en", "Edit Profile", "SAVE"},
      {"es", "Editar Perfil", "GUARDAR"},
      {"fr", "Modifier le Profil", "ENREGISTRER"},
      {"pt", "Editar Perfil", "SALVAR"},
  };
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  // Differs from the signed-in name, so a language switch that refilled the fields from the user
  // would show.
  editor.usernameEntry().set_text("typed before the switch");
  auto& language = ui::StateScope::read<LanguageProvider>(editor);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    test::await(language.setLanguage(c.code));
    ASSERT_TRUE(test::pumpUntil([&] { return editor.titleLabel().get_text() == c.title; }));
    EXPECT_EQ(editor.saveButton().get_label(), c.save);
    EXPECT_EQ(editor.usernameEntry().get_text(), "typed before the switch");
  }
}

TEST_F(EditProfileScreenTest, BlankUserNameIsRefusedWithoutARequest) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  // The last entry is made of a no-break space, a tab and an ideographic space, so the check has
  // to know Unicode blanks as well as ASCII ones.
  for (const std::string blank : {"", "   ", "\u00A0\t\u3000"}) {
    // Each blank gives the same message, so an old one left showing would satisfy the wait below.
    messenger().clearSnackBars();
    editor.usernameEntry().set_text(blank);
    editor.saveButton().clicked();
    ASSERT_TRUE(waitForMessage("O nome de usuário não pode estar vazio."));
    EXPECT_FALSE(editor.isSaving());
  }
  backend.roundTrip();
  EXPECT_EQ(profilePatches(), 0u);
  EXPECT_FALSE(closed());
}

TEST_F(EditProfileScreenTest, SaveSendsTrimmedFieldsAndClosesWithTrue) {
  struct Case {
    std::string typedPassword;
    std::optional<std::string> sentPassword;
  };
  // A password that is empty after trimming leaves the key out of the request, which keeps the old
  // password. Otherwise the trimmed form is sent, with the no-break space and tab removed as well.
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" segredo1 ", "segredo1"},
      {"\u00A0segredo2\t", "segredo2"},
  };
  startApp();
  signIn("bruno@acme.demo");
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("password \"" + c.typedPassword + "\"");
    messenger().clearSnackBars();
    EditProfileScreen& editor = openEditor();
    // The increment comes before fill() reads round, so the first case saves bruno1 with an empty
    // bio and the second saves bruno2 with a text. Odd rounds send "", even rounds the trimmed
    // "Olá, equipe!".
    const std::string username = "bruno" + std::to_string(++round);
    fill(editor, "  Bruno  Alves\u00A0", " " + username + "\t", c.typedPassword, round % 2 ? "" : "  Olá, equipe!\n");
    editor.saveButton().clicked();
    // Checked without running the main loop after the click, so the click itself must have put the
    // editor into its saving state.
    EXPECT_TRUE(editor.isSaving());
    EXPECT_FALSE(editor.saveButton().get_visible());
    EXPECT_TRUE(editor.savingCover().get_visible());
    ASSERT_TRUE(test::pumpUntil([&] { return closed(); })) << logs.joined();
    EXPECT_EQ(result->result(), std::optional<bool>(true));
    EXPECT_EQ(messenger().currentText(), "Perfil atualizado com sucesso!");

    const nlohmann::json body = lastPatchBody();
    EXPECT_EQ(body["username"], username);
    EXPECT_EQ(body["fullName"], "Bruno  Alves");
    // An empty bio is sent, which clears it; the e-mail and an absent
    // picture never are.
    EXPECT_EQ(body["bio"], round % 2 ? "" : "Olá, equipe!");
    EXPECT_FALSE(body.contains("email"));
    EXPECT_FALSE(body.contains("profilePicture"));
    if (c.sentPassword)
      EXPECT_EQ(body["password"], *c.sentPassword);
    else
      EXPECT_FALSE(body.contains("password"));
    EXPECT_EQ(hub().currentUser()->username(), username);
  }
  EXPECT_EQ(profilePatches(), 4u);
  EXPECT_EQ(logs.joined().find("segredo"), std::string::npos);
}

TEST_F(EditProfileScreenTest, RefusedSaveShowsTheReasonInRedAndKeepsTheFields) {
  struct Case {
    std::string username;
    // None: the sample backend's own answer.
    std::optional<Reply> reply;
    std::string shown;
  };
  // The carla case has to come first: it relies on the sample route, which the later cases replace
  // for the rest of the test. In the second case the body has no "error" member, so the general
  // sentence is shown instead of the server's message; in the third, the server's text appears
  // with its tags as plain characters.
  const Case cases[] = {
      // A name another user has.
      {"carla", std::nullopt, "Nome de usuário indisponível."},
      {"bruno", Reply::json(500, {{"message", "no error member"}}), "Falha ao atualizar perfil."},
      {"bruno", Reply::json(400, {{"error", "<i>Bio</i> longa demais"}}), "<i>Bio</i> longa demais"},
      {"bruno", Reply::closeConnection(), "Erro de conexão."},
  };
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    messenger().clearSnackBars();
    if (c.reply) backend.on("PATCH", "/auth/profile", *c.reply);
    fill(editor, "Bruno Novo", c.username, " segredo9 ", "Minha bio");
    editor.saveButton().clicked();
    ASSERT_TRUE(waitForMessage(c.shown)) << logs.joined();
    EXPECT_EQ(messenger().currentBackground(), ui::colors::redAccent);
    EXPECT_FALSE(editor.isSaving());
    EXPECT_TRUE(editor.saveButton().get_visible());
    EXPECT_FALSE(editor.savingCover().get_visible());
    EXPECT_FALSE(closed());
    EXPECT_EQ(editor.usernameEntry().get_text(), c.username);
    EXPECT_EQ(editor.fullNameEntry().get_text(), "Bruno Novo");
    // The field still holds the blanks, so trimming applies to what is sent and not to what was
    // typed.
    EXPECT_EQ(editor.passwordEntry().get_text(), " segredo9 ");
    EXPECT_EQ(editor.bioView().get_buffer()->get_text(), "Minha bio");
  }
  EXPECT_EQ(hub().currentUser()->username(), "bruno");
  EXPECT_EQ(logs.joined().find("segredo9"), std::string::npos);
}

TEST_F(EditProfileScreenTest, PasswordSavedWithBlanksSignsInAsTyped) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  // Saving trims this to "segredo1". The login screen below gets the same blanks again and must
  // arrive at the same password.
  editor.passwordEntry().set_text(" segredo1 ");
  editor.saveButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return closed(); })) << logs.joined();
  test::await(hub().logout());

  auto& route = navigator().push(std::make_unique<LoginScreen>(AppConfig::defaultConfig()));
  auto* login = static_cast<LoginScreen*>(&route.page());
  test::pumpPending();
  // The old password no longer works; the new one, typed with its blanks
  // as it was saved, does.
  EXPECT_EQ(test::await(hub().login("bruno@acme.demo", kPassword)),
            std::optional<std::string>("E-mail ou senha inválidos."));
  // Goes through the screen's own fields and button, since the handling of blanks typed at sign-in
  // is what is under test.
  login->emailEntry().set_text("bruno@acme.demo");
  login->passwordEntry().set_text(" segredo1 ");
  login->signInButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return hub().isAuthenticated(); })) << logs.joined();
  EXPECT_EQ(hub().currentUser()->email(), "bruno@acme.demo");
  // The log's redaction knows the trimmed form that was sent, not only the form that was typed.
  EXPECT_EQ(log::redact("senha segredo1 digitada"), "senha [redacted] digitada");
  EXPECT_EQ(logs.joined().find("segredo1"), std::string::npos);
}

TEST_F(EditProfileScreenTest, SaveSentBeforeClosingStillUpdatesTheUser) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  backend.on("PATCH", "/auth/profile", Reply::never());
  fill(editor, "Bruno Alves", "bruno", "", "Nova bio");
  editor.saveButton().clicked();
  // The request must have reached the backend before the editor closes; only then is there a held
  // reply to answer later.
  ASSERT_TRUE(test::pumpUntil([&] { return profilePatches() == 1; }));
  // The save button is hidden meanwhile; a second save cannot start.
  editor.saveProfile();
  editor.closeButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return closed(); }));
  EXPECT_EQ(result->result(), std::nullopt);
  test::pumpPending();

  nlohmann::ordered_json user = {{"_id", "b2b-user"}, {"username", "bruno"}, {"bio", "Nova bio"}};
  backend.answerHeld(Reply::json(200, {{"user", user}}));
  ASSERT_TRUE(test::pumpUntil([&] { return hub().currentUser()->bio() == std::optional<std::string>("Nova bio"); }));
  backend.roundTrip();
  EXPECT_EQ(profilePatches(), 1u);
  EXPECT_FALSE(messenger().isShowing());
}

TEST_F(EditProfileScreenTest, PictureIsUploadedAndShownButSavedOnlyWithTheProfile) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  // The picker answers from this queue, so the answer goes in before the click. A click with
  // nothing queued counts as a cancelled pick.
  picker->queueAnswer(writePicture());
  editor.avatarButton().clicked();
  ASSERT_TRUE(waitForMessage("Foto carregada com sucesso!")) << logs.joined();
  EXPECT_EQ(messenger().currentBackground(), std::nullopt);
  ASSERT_EQ(imageUploads(), 1u);
  // One copy of the list, so that the iterators below belong to the same vector. The count of 1
  // asserted above means the search finds an entry.
  const auto requests = backend.requests();
  const auto upload = std::find_if(requests.begin(), requests.end(),
                                   [](const test::RecordedRequest& r) { return r.path.rfind("/v1_1/", 0) == 0; });
  EXPECT_EQ(upload->path, "/v1_1/quorlen/image/upload");
  ASSERT_TRUE(editor.profilePictureUrl());
  const std::string address = *editor.profilePictureUrl();
  EXPECT_EQ(address.rfind(backend.baseUrl() + "/media/quorlen/image/upload/avatars/", 0), 0u) << address;
  // The new avatar is the uploaded picture, fetched back from its address.
  ASSERT_TRUE(test::pumpUntil([&] { return editor.avatarImage().showsImage(); })) << logs.joined();
  EXPECT_EQ(profilePatches(), 0u);
  EXPECT_EQ(hub().currentUser()->profilePicture(), std::nullopt);

  // Closing drops the new picture.
  editor.closeButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return closed(); }));
  EXPECT_EQ(result->result(), std::nullopt);
  backend.roundTrip();
  EXPECT_EQ(profilePatches(), 0u);
  EXPECT_EQ(hub().currentUser()->profilePicture(), std::nullopt);

  // Uploaded and saved: the address goes with the profile.
  EditProfileScreen& again = openEditor();
  picker->queueAnswer(writePicture());
  again.avatarButton().clicked();
  // Waits on this editor's own address, because the success message of the first upload has the
  // same text.
  ASSERT_TRUE(test::pumpUntil([&] { return again.profilePictureUrl().has_value(); })) << logs.joined();
  const std::string saved = *again.profilePictureUrl();
  again.saveButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return closed(); })) << logs.joined();
  EXPECT_EQ(lastPatchBody()["profilePicture"], saved);
  EXPECT_EQ(hub().currentUser()->profilePicture(), std::optional<std::string>(saved));
}

TEST_F(EditProfileScreenTest, FailedOrCancelledPickLeavesThePicture) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();

  // Cancelled: nothing is sent, nothing shown.
  editor.avatarButton().clicked();
  backend.roundTrip();
  EXPECT_EQ(picker->requests().size(), 1u);
  EXPECT_EQ(imageUploads(), 0u);
  EXPECT_FALSE(editor.isSaving());
  EXPECT_FALSE(messenger().isShowing());

  // The segments :cloud and :resource are path parameters, so this route also takes the
  // /v1_1/quorlen/image/upload address seen in the successful upload.
  backend.on("POST", "/v1_1/:cloud/:resource/upload", Reply::json(500, {{"error", {{"message", "down"}}}}));
  picker->queueAnswer(writePicture());
  editor.avatarButton().clicked();
  ASSERT_TRUE(waitForMessage("Erro ao carregar imagem para o Cloudinary.")) << logs.joined();
  EXPECT_EQ(imageUploads(), 1u);
  EXPECT_FALSE(editor.isSaving());
  EXPECT_TRUE(editor.saveButton().get_visible());
  EXPECT_EQ(editor.profilePictureUrl(), std::nullopt);
  EXPECT_TRUE(editor.avatarImage().showsPlaceholder());
  EXPECT_EQ(profilePatches(), 0u);
}

TEST_F(EditProfileScreenTest, UploadAnsweredAfterClosingShowsNothing) {
  startApp();
  signIn("bruno@acme.demo");
  EditProfileScreen& editor = openEditor();
  backend.on("POST", "/v1_1/:cloud/:resource/upload", Reply::never());
  picker->queueAnswer(writePicture());
  editor.avatarButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return imageUploads() == 1; }));
  EXPECT_TRUE(editor.isSaving());
  EXPECT_TRUE(editor.savingCover().get_visible());
  editor.closeButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return closed(); }));
  // Lets the closed page go before the reply is released, so the answer arrives with no editor to
  // receive it.
  test::pumpPending();

  backend.answerHeld(Reply::json(200, {{"secure_url", backend.baseUrl() + "/media/late.png"}}));
  backend.roundTrip();
  // The late reply is a success with an address in it, and still brings no message, no PATCH and
  // no change to the user.
  EXPECT_FALSE(messenger().isShowing());
  EXPECT_EQ(profilePatches(), 0u);
  EXPECT_EQ(hub().currentUser()->profilePicture(), std::nullopt);
}

}  // namespace
}  // namespace quorlen::app
