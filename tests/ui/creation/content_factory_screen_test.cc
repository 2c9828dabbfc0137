/*
 * Drives the content factory screen from picking a document to the render's success dialog,
 * against a test backend and a chooser whose answers are queued. The fixture registers the
 * provider and the chooser and signs a user in; `open` shows the screen, `pickAndWait` brings it
 * to the editors, and `renderAndWaitForDialog` to the dialog. The tests then compare three things:
 * what the page shows, the script the provider holds, and the JSON bodies the backend recorded.
 * Work finishes asynchronously, so steps wait with `pumpUntil` before touching the next widgets.
 * The last test shows the avatar selector on its own.
 */
#include "app/creation/content_factory_screen.h"

#include <fnmatch.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtkmm/textview.h>

#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/creation/avatar_item.h"
#include "app/creation/avatar_selector_widget.h"
#include "app/creation/content_factory_provider.h"
#include "platform/services/fake_file_chooser.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/colors.h"
#include "tests/backend/sample_data_content_factory.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;

constexpr const char* kScriptPath = "/api/b2b/content-factory/script";
constexpr const char* kRenderPath = "/api/b2b/content-factory/render";
constexpr const char* kHint = "Suporta manuais em PDF, apresentações PPTX ou arquivos de texto (.txt) até 20MB";

// Builds the string from the decoded length, so zero bytes inside the document survive. The buffer
// belongs to the caller and is released with `g_free` after the copy.
std::string decodedBase64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

// Questions of two and six options and one whose right answer points past
// its options.
Json editingScript() {
  return Json{{"scenes", Json::array({Json{{"sceneNumber", 1}, {"title", "Abertura"}, {"avatarText", "Olá"}},
                                      Json{{"avatarText", "Sem número nem título"}}})},
              {"quiz", Json::array({Json{{"text", "Duas?"}, {"options", {"sim", "não"}}, {"correctIndex", 0}},
                                    Json{{"text", "Seis?"},
                                         {"options", {"a", "b", "c", "d", "e", "f"}},
                                         {"correctIndex", 5},
                                         {"explanation", "some"}},
                                    Json{{"text", "Fora?"}, {"options", {"x", "y"}}, {"correctIndex", 7}}})}};
}

class ContentFactoryScreenTest : public DashboardTest {
 protected:
  ContentFactoryScreenTest() {
    test::installContentFactorySampleData(backend);
    scope->registerFactory<ContentFactoryProvider>([] { return sl().get<ContentFactoryProvider>(); });
    // `chooser` is declared further down but has a default initializer, so it exists before this
    // constructor body runs. The tests queue answers on the same object the page gets from the
    // locator.
    sl().registerInstance<services::FileChooser>(chooser);
    signIn("carla@acme.demo");
  }

  ContentFactoryScreen& open() {
    auto& page = show(std::make_unique<ContentFactoryScreen>());
    EXPECT_TRUE(test::pumpUntil([&] { return page.body().content() != nullptr; }));
    return page;
  }
  ContentFactoryProvider& holder() { return scope->get<ContentFactoryProvider>(); }

  // Binary mode keeps the bytes as given, and the temporary stream closes before the path is
  // returned, so a reader finds the whole file.
  std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = files.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<test::RecordedRequest> requestsOf(const char* path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& r : backend.requests()) {
      if (r.path == path) found.push_back(r);
    }
    return found;
  }

  // Picks `path` on the document card and waits for the editors.
  void pickAndWait(ContentFactoryScreen& page, const std::filesystem::path& path) {
    // A failed ASSERT in this helper leaves only the helper, and the calling test carries on. The
    // answer is queued before the click so that it is there when the page asks.
    ASSERT_TRUE(test::pumpUntil([&] { return page.pickButton() != nullptr; }));
    chooser->queueAnswer(path);
    page.pickButton()->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return page.renderButton() != nullptr; })) << logs.joined();
  }

  // Text and background must match at the same moment; a message with the right words in the wrong
  // colour gives false once the wait runs out.
  bool snackShows(const std::string& text, ui::Color colour) {
    return test::pumpUntil([&] {
      return shell->messenger().isShowing() && shell->messenger().currentText() == text &&
             shell->messenger().currentBackground() == colour;
    });
  }

  // Renders and waits for the success dialog.
  void renderAndWaitForDialog(ContentFactoryScreen& page) {
    page.renderButton()->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return page.dialogCloseButton() != nullptr; })) << logs.joined();
  }

  std::shared_ptr<services::FakeFileChooser> chooser = std::make_shared<services::FakeFileChooser>();
  test::TempDir files;
};

TEST_F(ContentFactoryScreenTest, MediaTypeFollowsTheEndingInAnyCaseAndOversizedDocumentsAreNotRead) {
  auto& page = open();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"manual.pdf", "application/pdf"},
      {"CURSO.PDF", "application/pdf"},
      {"a.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"a.ppt", "application/vnd.ms-powerpoint"},
      {"notes.txt", "text/plain"},
      {"LEIA", "text/plain"},
  };
  // The literal holds a zero byte and a byte that is not valid UTF-8, to show that the file
  // travels as raw bytes. The space after `\xff` matters: without it the "b" of the next word
  // would be read as another hex digit.
  static const char kRaw[] = "conteúdo\0\xff binário";
  // The explicit length carries the text past the zero byte, and the minus one drops the literal's
  // own terminator.
  const std::string bytes(kRaw, sizeof kRaw - 1);
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    // The backend's record grows over the passes, so each one measures against the count it
    // started with.
    const std::size_t before = requestsOf(kScriptPath).size();
    pickAndWait(page, writeFile(name, bytes));
    auto sent = requestsOf(kScriptPath);
    ASSERT_EQ(sent.size(), before + 1);
    Json body = sent.back().json();
    EXPECT_EQ(body["mimeType"], type);
    EXPECT_EQ(decodedBase64(body["file"].get<std::string>()), bytes);
    // Returns the page to the document card, whose pick button the next pass waits for.
    page.resetButton()->clicked();
  }
  // The dialog offers the same endings in any case.
  ASSERT_FALSE(chooser->openRequests().empty());
  const auto& patterns = chooser->openRequests().front().options.filters.at(0).patterns;
  for (const char* name : {"CURSO.PDF", "a.Ppt", "b.PPTX", "c.txt"}) {
    bool matched = false;
    // With flags 0 `fnmatch` respects case, so the patterns themselves must cover "PDF", "Ppt" and
    // the like.
    for (const std::string& pattern : patterns) matched = matched || fnmatch(pattern.c_str(), name, 0) == 0;
    EXPECT_TRUE(matched) << name;
  }

  // Taken once before both the empty and the oversized pick; the comparison at the end therefore
  // covers the two together.
  const std::size_t before = requestsOf(kScriptPath).size();
  ASSERT_TRUE(test::pumpUntil([&] { return page.pickButton() != nullptr; }));
  chooser->queueAnswer(writeFile("vazio.pdf", ""));
  page.pickButton()->clicked();
  // An empty file brings up no editors to wait for, so the end of the pick is read from the
  // used-up answer and the page's own flag.
  ASSERT_TRUE(test::pumpUntil([&] { return chooser->pendingAnswers() == 0 && !page.isPicking(); }));
  // 25 MiB, sparse: only its size is ever looked at.
  const std::filesystem::path large = files.path() / "grande.pdf";
  std::ofstream(large).close();
  // That is 26,214,400 bytes, over the 20MB the hint allows, without writing any content.
  std::filesystem::resize_file(large, 25u * 1024 * 1024);
  chooser->queueAnswer(large);
  page.pickButton()->clicked();
  EXPECT_TRUE(snackShows(kHint, ui::colors::orange));
  // The round trip comes before the count, so that a request sent by mistake has a chance to show
  // up in it.
  backend.roundTrip();
  EXPECT_EQ(requestsOf(kScriptPath).size(), before);
  EXPECT_FALSE(holder().isProcessing());
  EXPECT_NE(page.pickButton(), nullptr);
}

TEST_F(ContentFactoryScreenTest, EditorsShowOneRowPerOptionAndTheRenderSendsWhatWasEdited) {
  backend.on("POST", kScriptPath, Reply::json(200, Json{{"script", editingScript()}}));
  auto& page = open();
  pickAndWait(page, writeFile("manual.pdf", "%PDF"));

  EXPECT_EQ(page.titleField().get_text(), "Abertura");
  ASSERT_EQ(page.sceneEditors().size(), 2u);
  EXPECT_TRUE(shows(page, "Cena 1 - Abertura"));
  // The second scene brings neither field: its number comes from its position and its title falls
  // back to "Cena".
  EXPECT_TRUE(shows(page, "Cena 2 - Cena")) << "a scene without number or title";
  ASSERT_EQ(page.optionEditors(0).size(), 2u);
  ASSERT_EQ(page.optionEditors(1).size(), 6u);
  ASSERT_EQ(page.optionRadios(1).size(), 6u);
  EXPECT_TRUE(page.optionRadios(0)[0]->get_active());
  EXPECT_TRUE(page.optionRadios(1)[5]->get_active());
  for (auto* radio : page.optionRadios(2)) EXPECT_FALSE(radio->get_active()) << "index 7 points at no row";

  // Choosing a right answer writes the texts as they are now at once.
  page.questionEditors()[1]->set_text("Seis opções?");
  page.optionEditors(1)[4]->set_text("e editada");
  page.optionRadios(1)[2]->set_active(true);
  const Json& held = (*holder().script())["quiz"][1];
  // The dump compares key order as well, which `ordered_json` keeps as inserted. The question is
  // written anew with three keys, so the "explanation" it arrived with is gone, while both unsaved
  // text edits are in.
  EXPECT_EQ(held.dump(), R"({"text":"Seis opções?","options":["a","b","c","d","e editada","f"],"correctIndex":2})");
  // Looks the radios up afresh through the page until six are there with the third active, instead
  // of keeping pointers from before the choice.
  ASSERT_TRUE(
      test::pumpUntil([&] { return page.optionRadios(1).size() == 6 && page.optionRadios(1)[2]->get_active(); }));

  page.sceneEditors()[0]->get_buffer()->set_text("Olá, equipe");
  // The blanks around the title are there to be trimmed: the body below must hold "Curso de EPI".
  page.titleField().set_text("  Curso de EPI  ");
  renderAndWaitForDialog(page);
  auto renders = requestsOf(kRenderPath);
  ASSERT_EQ(renders.size(), 1u);
  Json body = renders[0].json();
  EXPECT_EQ(body["script"]["scenes"][0]["avatarText"], "Olá, equipe");
  EXPECT_EQ(body["avatarId"], AvatarItem::presets().front().id);
  EXPECT_EQ(body["voiceStyle"], "Formal");
  EXPECT_EQ(body["title"], "Curso de EPI");
  EXPECT_EQ(body["script"]["quiz"][0]["options"], Json::array({"sim", "não"}));
  EXPECT_EQ(body["script"]["quiz"][1]["options"].size(), 6u);
  EXPECT_EQ(body["script"]["quiz"][1]["correctIndex"], 2);
  EXPECT_EQ(body["script"]["quiz"][2]["correctIndex"], 7) << "sent back unchanged";

  page.dialogCloseButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return page.pickButton() != nullptr; }));
  EXPECT_FALSE(holder().script());
  EXPECT_EQ(page.titleField().get_text(), "");
}

// Options the admin cleared are not sent; the right answer moves with its
// option, and a question must keep two options, the right one among them.
TEST_F(ContentFactoryScreenTest, ClearedOptionsAreLeftOutAndAQuestionKeepsTwo) {
  backend.on("POST", kScriptPath, Reply::json(200, Json{{"script", editingScript()}}));
  auto& page = open();
  pickAndWait(page, writeFile("manual.pdf", "%PDF"));
  struct Case {
    std::size_t question, option;
  };
  // The right answer of the first question; then its other option.
  for (const Case& cleared : {Case{0, 0}, Case{0, 1}}) {
    page.optionEditors(cleared.question)[cleared.option]->set_text(" ");
    page.renderButton()->clicked();
    EXPECT_TRUE(snackShows("Cada questão precisa de ao menos duas alternativas preenchidas, com a correta entre elas.",
                           ui::colors::orange));
    // Moves the clock on so that the message is gone before the second pass, which expects the
    // same text and would otherwise be satisfied by the old one.
    clock.advance(async::Milliseconds(10000));
    EXPECT_TRUE(requestsOf(kRenderPath).empty());
    EXPECT_EQ(page.optionEditors(0).size(), 2u) << "a refused render keeps the editors";
    // Puts the cleared text back, so that the second pass again starts from two filled options and
    // the final render is accepted.
    page.optionEditors(cleared.question)[cleared.option]->set_text(cleared.option == 0 ? "sim" : "não");
  }

  // Options b and d go, one emptied and one left with just a tab, which counts as blank too. Both
  // stood before the right answer at index 5, so it moves to 5 - 2 = 3, where "f" now is.
  page.optionEditors(1)[1]->set_text("");
  page.optionEditors(1)[3]->set_text("\t");
  renderAndWaitForDialog(page);
  auto renders = requestsOf(kRenderPath);
  ASSERT_EQ(renders.size(), 1u);
  const Json quiz = renders[0].json()["script"]["quiz"];
  EXPECT_EQ(quiz[0]["options"], Json::array({"sim", "não"}));
  EXPECT_EQ(quiz[1]["options"], Json::array({"a", "c", "e", "f"}));
  EXPECT_EQ(quiz[1]["correctIndex"], 3) << "still \"f\"";
  // An index beyond the options does not get the question refused, nor is it shifted or clamped.
  EXPECT_EQ(quiz[2]["correctIndex"], 7);
}

TEST_F(ContentFactoryScreenTest, ABlankTitleSendsNothingAndAFailedRenderKeepsTheEditor) {
  auto& page = open();
  pickAndWait(page, writeFile("manual.txt", "texto"));
  // Blanks alone count as no title, so the page answers with a message and the backend sees no
  // render.
  page.titleField().set_text("   ");
  page.renderButton()->clicked();
  EXPECT_TRUE(snackShows("Por favor, informe um título para o curso.", ui::colors::orange));
  EXPECT_TRUE(requestsOf(kRenderPath).empty());
  // The message leaves the screen for the next one.
  clock.advance(async::Milliseconds(10000));

  backend.on("POST", kRenderPath, Reply::json(500, Json{{"error", "x"}}));
  page.titleField().set_text("Curso");
  page.renderButton()->clicked();
  EXPECT_TRUE(snackShows("Falha ao iniciar renderização na API de avatar.", ui::colors::red));
  // The render button coming back shows that the page left its busy state with the editors still
  // there.
  ASSERT_TRUE(test::pumpUntil([&] { return page.renderButton() != nullptr; }));
  // One request in all: the blank title sent none, and the failed render was not repeated.
  EXPECT_EQ(requestsOf(kRenderPath).size(), 1u);
  EXPECT_EQ(page.titleField().get_text(), "Curso");
  EXPECT_EQ(page.sceneEditors().size(), 3u);
}

TEST_F(ContentFactoryScreenTest, TheDialogButtonsResetButAClickOutsideKeepsTheEditor) {
  auto& page = open();
  pickAndWait(page, writeFile("manual.pdf", "%PDF"));
  renderAndWaitForDialog(page);
  auto* host = ui::OverlayHost::of(page);
  ASSERT_NE(host, nullptr);
  // Closes the topmost overlay through its host, without either of the dialog's buttons being
  // pressed.
  ASSERT_TRUE(host->dismissTop());
  ASSERT_TRUE(test::pumpUntil([&] { return page.dialogCloseButton() == nullptr; }));
  // Runs whatever the dismissal still had queued, so that a late reset would show in the checks
  // below.
  test::pumpPending();
  EXPECT_TRUE(holder().script());
  EXPECT_NE(page.renderButton(), nullptr);
  EXPECT_EQ(page.titleField().get_text(), "Abertura");

  // The same script renders a second time after the dismissal, which makes the two requests
  // counted at the end.
  renderAndWaitForDialog(page);
  page.dialogCuratorButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return page.pickButton() != nullptr; }));
  EXPECT_FALSE(holder().script());
  EXPECT_EQ(page.titleField().get_text(), "");
  EXPECT_EQ(requestsOf(kRenderPath).size(), 2u);
}

TEST_F(ContentFactoryScreenTest, ReopeningWithAScriptHeldShowsItsEditors) {
  {
    auto& page = open();
    pickAndWait(page, writeFile("manual.pdf", "%PDF"));
    // This edit stays in the text buffer alone: no right answer is chosen and nothing is rendered,
    // the steps that carry editor texts further. The reopened page must show the text of the held
    // script instead.
    page.sceneEditors()[1]->get_buffer()->set_text("não salvo");
    // `page` is a reference to the screen being popped, so the block ends before anything could
    // use it again.
    shell->navigator().pop();
    test::pumpPending();
  }
  auto& again = open();
  ASSERT_TRUE(test::pumpUntil([&] { return again.renderButton() != nullptr; }));
  ASSERT_EQ(again.sceneEditors().size(), 3u);
  EXPECT_EQ(again.sceneEditors()[1]->get_buffer()->get_text(),
            "O capacete e as luvas são obrigatórios em toda a área de produção.");
  EXPECT_EQ(again.questionEditors().size(), 3u);
  EXPECT_EQ(again.optionEditors(2).size(), 2u);
  EXPECT_EQ(again.titleField().get_text(), "Abertura");

  // Another user never sees it, nor the title and presenter chosen for it.
  again.titleField().set_text("Curso da Carla");
  // Picks values other than the first ones, since a reset to the first avatar and "Formal" would
  // not be visible otherwise.
  again.selector()->avatarCards()[1]->clicked();
  again.selector()->voiceChips()[2]->clicked();
  ASSERT_EQ(again.selectedAvatarId(), AvatarItem::presets()[1].id);
  test::await(sl().get<services::AuthService>()->logout());
  // The screen stays open through the logout and has to fall back to the document card by itself.
  ASSERT_TRUE(test::pumpUntil([&] { return again.pickButton() != nullptr; }));
  EXPECT_EQ(again.titleField().get_text(), "");
  EXPECT_EQ(again.selectedAvatarId(), AvatarItem::presets()[0].id);
  EXPECT_EQ(again.selectedVoiceStyle(), "Formal");
  signIn("diego@acme.demo");
  EXPECT_FALSE(holder().script());
  // The title field was emptied at logout, so it takes the first scene's title again; "Curso da
  // Carla" must not return.
  pickAndWait(again, writeFile("outro.txt", "texto"));
  EXPECT_EQ(again.titleField().get_text(), "Abertura") << "the new script's own title";
}

TEST_F(ContentFactoryScreenTest, SelectorReportsKeysAndHighlightsOnlyTheOwnersValues) {
  std::vector<std::string> avatars;
  std::vector<std::string> voices;
  // Neither value matches a card or a chip, so nothing may be highlighted, not even the first
  // entry as a default.
  auto& selector = show(std::make_unique<AvatarSelectorWidget>(
      "nobody", "Sussurro", [&](const std::string& id) { avatars.push_back(id); },
      [&](const std::string& key) { voices.push_back(key); }));
  ASSERT_TRUE(test::pumpUntil([&] { return selector.voiceChips().size() == 4; }));
  EXPECT_EQ(selector.highlightedCard(), std::nullopt);
  EXPECT_EQ(selector.selectedChip(), std::nullopt);
  for (auto* card : selector.avatarCards()) EXPECT_FALSE(card->get_active());
  for (auto* chip : selector.voiceChips()) EXPECT_FALSE(chip->get_active());

  selector.avatarCards()[2]->clicked();
  selector.voiceChips()[3]->clicked();
  EXPECT_EQ(avatars, std::vector<std::string>{AvatarItem::presets()[2].id});
  // The callback gets the Portuguese key, not the label: the same chip reads "Empathique" in
  // French further down.
  EXPECT_EQ(voices, std::vector<std::string>{"Empático"});
  // Nothing moves until the owner rebuilds with the new values.
  EXPECT_FALSE(selector.avatarCards()[2]->get_active());
  EXPECT_FALSE(selector.voiceChips()[3]->get_active());

  language->setLocale(Locale("fr"));
  // The language change reaches the widget through pending events, so the chips are read only
  // after the first French label is on screen.
  ASSERT_TRUE(test::pumpUntil([&] { return shows(selector, "Formel"); }));
  std::vector<std::string> chips;
  for (auto* chip : selector.voiceChips()) chips.push_back(chip->get_accessible()->get_name());
  EXPECT_EQ(chips, (std::vector<std::string>{"Formel", "Animé", "Technique", "Empathique"}));
  EXPECT_TRUE(shows(selector, "Féminin"));
  EXPECT_TRUE(shows(selector, "Masculin"));

  // The chosen chip deselected chooses nothing; the chosen card reports again.
  auto& chosen = show(std::make_unique<AvatarSelectorWidget>(
      AvatarItem::presets()[0].id, "Formal", [&](const std::string& id) { avatars.push_back(id); },
      [&](const std::string& key) { voices.push_back(key); }));
  ASSERT_TRUE(test::pumpUntil([&] { return chosen.voiceChips().size() == 4; }));
  EXPECT_EQ(chosen.highlightedCard(), 0u);
  EXPECT_TRUE(chosen.voiceChips()[0]->get_active());
  chosen.voiceChips()[0]->clicked();
  chosen.avatarCards()[0]->clicked();
  // The click would switch the toggle off, yet the chip must stay active and report nothing:
  // `voices` remains at one. The card does report its own value again, taking `avatars` from one
  // to two.
  EXPECT_TRUE(chosen.voiceChips()[0]->get_active());
  EXPECT_EQ(voices.size(), 1u);
  EXPECT_EQ(avatars.back(), AvatarItem::presets()[0].id);
  EXPECT_EQ(avatars.size(), 2u);
}

}  // namespace
}  // namespace quorlen::app
