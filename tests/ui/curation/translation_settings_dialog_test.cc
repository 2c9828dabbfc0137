/*
 * Exercises the dialog that requests translations of one video. open() starts the dialog's task
 * and finds the dialog on the overlay; the tests then press a row's button and follow the reply
 * into the JSON record, the row, the message and the console's list. Test and dialog share the
 * record through a shared_ptr, so changes in place can be seen from outside. The task finishes
 * when the dialog closes, by its button or by a click outside, and a reply arriving after that
 * must change nothing.
 */
#include "app/creation/translation_settings_dialog.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/console/management_provider.h"
#include "app/core/locator/service_locator.h"
#include "tests/ui/account/dashboard_fixture.h"
#include "tests/ui/toolkit/test_events.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::json;
using test::Reply;

constexpr const char* kTranslate = "/api/b2b/video/:id/translate";
// Where the console's video list is read from.
constexpr const char* kCompanyVideos = "/videos";
constexpr const char* kManager = "carla@acme.demo";

// The texts and addresses contain the language, so an entry put in the wrong place shows up when
// arrays are compared.
Json translation(const std::string& lang) {
  return {{"lang", lang},
          {"transcript", "[" + lang + "] Segurança"},
          {"subtitlesUrl", "https://media.example.test/" + lang + ".vtt"},
          {"audioUrl", "https://media.example.test/" + lang + ".mp3"}};
}

// The dialog on the overlay of the dashboard fixture's window, with the
// console's state holder above it; the manager is signed in.
class TranslationDialogTest : public DashboardTest {
 protected:
  TranslationDialogTest() {
    scope->registerFactory<ManagementProvider>([] { return sl().get<ManagementProvider>(); });
  }

  // show() returns a task, not the dialog, so the dialog is looked up as the overlay's top
  // content. The task is kept in the fixture for callers that wait for the closing.
  TranslationSettingsDialog& open(std::shared_ptr<Json> video) {
    shown = std::make_unique<async::Task<void>>(TranslationSettingsDialog::show(*shell, std::move(video)));
    test::pumpPending();
    ui::OverlayHost* host = ui::OverlayHost::of(*shell);
    auto* dialog = host ? dynamic_cast<TranslationSettingsDialog*>(host->topContent()) : nullptr;
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return !dialog->body().rebuildPending(); }));
    return *dialog;
  }

  // Waits for the rebuild, not for a translation: where a reply is due, tests wait on
  // isTranslating() first.
  static void settle(TranslationSettingsDialog& dialog) {
    ASSERT_TRUE(test::pumpUntil([&] { return !dialog.body().rebuildPending(); }));
  }

  // Replaced by the next open(), so a test waits for done() before it opens another dialog.
  std::unique_ptr<async::Task<void>> shown;
};

// The title comes from "titulo" or "title", or else is the fixed text "Sem título". An entry
// without "lang" belongs to no row: in the first case it leaves Spanish waiting.
TEST_F(TranslationDialogTest, RowsFollowTheRecordsTranslations) {
  struct Case {
    const char* name;
    Json record;
    const char* title;
    const char* english;
    const char* spanish;
  };
  const Case cases[] = {
      {"upper-case lang counts",
       {{"titulo", "Uso de EPI"}, {"translations", {{{"lang", "EN"}}, {{"transcript", "no lang"}}}}},
       "Uso de EPI",
       "Concluído",
       "Aguardando"},
      {"title key, no translations", {{"title", "<b>Segundo</b>"}}, "<b>Segundo</b>", "Aguardando", "Aguardando"},
      {"no title", {{"translations", {translation("es")}}}, "Sem título", "Aguardando", "Concluído"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranslationSettingsDialog& dialog = open(std::make_shared<Json>(c.record));
    EXPECT_EQ(dialog.titleLabel()->get_text(), "Tradução & Dublagem (IA)");
    EXPECT_EQ(dialog.videoTitleLabel()->get_text(), c.title);
    EXPECT_EQ(dialog.englishRow().label->get_text(), "Inglês (EN)");
    EXPECT_EQ(dialog.englishRow().status->get_text(), c.english);
    EXPECT_EQ(dialog.spanishRow().label->get_text(), "Espanhol (ES)");
    EXPECT_EQ(dialog.spanishRow().status->get_text(), c.spanish);
    EXPECT_EQ(dialog.englishRow().action->get_label(), std::string(c.english) == "Concluído" ? "Regerar" : "Traduzir");
    EXPECT_EQ(dialog.closeButton()->get_label(), "Fechar");
    dialog.closeButton()->clicked();
    ASSERT_TRUE(test::pumpUntil([&] { return shown->done(); }));
  }

  // The Spanish row keeps its Portuguese spelling in Spanish; French has its own.
  language->setLocale(Locale("es"));
  TranslationSettingsDialog& spanish = open(std::make_shared<Json>(Json::object()));
  EXPECT_EQ(spanish.spanishRow().label->get_text(), "Espanhol (ES)");
  EXPECT_EQ(spanish.videoTitleLabel()->get_text(), "Sin título");
  language->setLocale(Locale("fr"));
  // The dialog stays open across the change of language, so its labels must be rebuilt in place.
  settle(spanish);
  EXPECT_EQ(spanish.spanishRow().label->get_text(), "Espagnol (ES)");
  EXPECT_EQ(spanish.closeButton()->get_label(), "Fermer");
}

TEST_F(TranslationDialogTest, TranslatingAppendsInPlaceAndReloadsTheConsoleList) {
  signIn(kManager);
  // Both ids are present, and the path below must carry "public_id". The list starts as fr, en, so
  // Spanish lands third and regenerated English can be seen to keep second place.
  auto record = std::make_shared<Json>(Json{{"public_id", "demo-acme-1"},
                                            {"id", "ignored"},
                                            {"titulo", "Uso de EPI"},
                                            {"translations", {translation("fr"), translation("en")}}});
  TranslationSettingsDialog& dialog = open(record);
  backend.on("POST", kTranslate, Reply::never());
  const size_t before = backend.requestCount();
  const size_t reloadsBefore = requestsTo(kCompanyVideos);
  dialog.spanishRow().action->clicked();
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  settle(dialog);

  // One request at a time: every button is off, the row shows its spinner.
  EXPECT_TRUE(dialog.isTranslating());
  EXPECT_NE(dialog.spanishRow().spinner, nullptr);
  EXPECT_EQ(dialog.spanishRow().action->get_label(), "Processando...");
  EXPECT_FALSE(dialog.spanishRow().action->get_sensitive());
  EXPECT_FALSE(dialog.englishRow().action->get_sensitive());
  EXPECT_FALSE(dialog.closeButton()->get_sensitive());

  const auto request = backend.requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/b2b/video/demo-acme-1/translate");
  EXPECT_EQ(request.json(), Json({{"targetLang", "es"}}));
  EXPECT_EQ(request.header("Authorization"), std::optional<std::string>("Bearer demo-token-b2b-mgr"));
  EXPECT_EQ(request.header("x-api-key"), std::nullopt);

  backend.answerHeld(Reply::json(200, Json{{"message", "ok"}, {"translation", translation("es")}}));
  ASSERT_TRUE(test::pumpUntil([&] { return !dialog.isTranslating(); }));
  settle(dialog);
  EXPECT_EQ((*record)["translations"], Json({translation("fr"), translation("en"), translation("es")}));
  EXPECT_EQ(dialog.successMessage(), std::optional<std::string>("Tradução para ES gerada com sucesso!"));
  EXPECT_EQ(dialog.spanishRow().status->get_text(), "Concluído");
  EXPECT_TRUE(dialog.closeButton()->get_sensitive());
  // The console's list is reloaded, not awaited.
  EXPECT_TRUE(test::pumpUntil([&] { return requestsTo(kCompanyVideos) > reloadsBefore; }));

  // Regenerating replaces the entry where it stands.
  Json fresh = translation("en");
  fresh["transcript"] = "again";
  backend.on("POST", kTranslate, Reply::json(200, Json{{"translation", fresh}}));
  dialog.englishRow().action->clicked();
  // The wait counts on isTranslating() being true when clicked() returns. Set any later, the flag
  // would let the wait end before the request had gone out.
  ASSERT_TRUE(test::pumpUntil([&] { return !dialog.isTranslating(); }));
  // English stays at index 1 with its new transcript; erasing and appending would give fr, es, en.
  EXPECT_EQ((*record)["translations"], Json({translation("fr"), fresh, translation("es")}));
  EXPECT_EQ(dialog.successMessage(), std::optional<std::string>("Tradução para EN gerada com sucesso!"));
}

TEST_F(TranslationDialogTest, FailuresAndRepliesWithoutTranslationLeaveTheRecord) {
  signIn(kManager);
  // This const copy is the yardstick for the record. The id has a space and a slash, which must
  // become "%20" and "%2F" to keep it one segment.
  const Json original = {{"id", "v 1/2"}, {"translations", Json::array()}};
  auto record = std::make_shared<Json>(original);
  TranslationSettingsDialog& dialog = open(record);

  backend.on("POST", kTranslate, Reply::json(500, Json{{"error", "boom"}}));
  const size_t reloadsBefore = requestsTo(kCompanyVideos);
  dialog.englishRow().action->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !dialog.isTranslating(); }));
  settle(dialog);
  EXPECT_EQ(*record, original);
  EXPECT_EQ(dialog.errorMessage(),
            std::optional<std::string>("Falha ao processar tradução. Verifique se o vídeo possui transcrição."));
  EXPECT_TRUE(dialog.englishRow().action->get_sensitive());
  // The id without "public_id" is "id", sent as one path segment.
  EXPECT_EQ(backend.requests().back().path, "/api/b2b/video/v%201%2F2/translate");

  // A success without a translation object: success shown and the list
  // reloaded, the record untouched; the former failure is cleared.
  backend.on("POST", kTranslate, Reply::json(200, Json{{"message", "ok"}}));
  dialog.englishRow().action->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return !dialog.isTranslating(); }));
  settle(dialog);
  EXPECT_EQ(*record, original);
  EXPECT_EQ(dialog.errorMessage(), std::nullopt);
  EXPECT_EQ(dialog.successMessage(), std::optional<std::string>("Tradução para EN gerada com sucesso!"));
  // The status follows the record, and without an entry for English the row still waits, even
  // under a success message.
  EXPECT_EQ(dialog.englishRow().status->get_text(), "Aguardando");
  EXPECT_TRUE(test::pumpUntil([&] { return requestsTo(kCompanyVideos) > reloadsBefore; }));
}

TEST_F(TranslationDialogTest, SignedOutShowsTheFailureWithoutARequest) {
  auto record = std::make_shared<Json>(Json{{"public_id", "demo-acme-1"}});
  TranslationSettingsDialog& dialog = open(record);
  const size_t before = backend.requestCount();
  dialog.spanishRow().action->clicked();
  // Nobody is signed in, so the failure message is awaited; there will be no reply to wait for.
  ASSERT_TRUE(test::pumpUntil([&] { return dialog.errorMessage().has_value(); }));
  backend.roundTrip();
  EXPECT_EQ(backend.requestCount(), before);
  // A failure must not leave even an empty "translations" list behind.
  EXPECT_FALSE(record->contains("translations"));
}

TEST_F(TranslationDialogTest, ClosingByAClickOutsideDropsTheRunningRequest) {
  signIn(kManager);
  auto record = std::make_shared<Json>(Json{{"public_id", "demo-acme-1"}, {"translations", Json::array()}});
  TranslationSettingsDialog& dialog = open(record);
  backend.on("POST", kTranslate, Reply::never());
  const size_t before = backend.requestCount();
  const size_t reloadsBefore = requestsTo(kCompanyVideos);
  dialog.spanishRow().action->clicked();
  // Once the backend holds the request, the dialog is closed while it runs; closing earlier could
  // stop it before it was sent.
  ASSERT_TRUE(backend.waitForRequests(before + 1));

  // The close button is disabled during a translation, but a click on the scrim still closes the
  // dialog. The dialog reference must not be used from here on.
  ui::clickAt(*shell->topScrim(), 2, 2);
  ASSERT_TRUE(test::pumpUntil([&] { return shown->done(); }));
  // The test still owns the record, so a write by the late reply would show in the comparison
  // below.
  backend.answerHeld(Reply::json(200, Json{{"translation", translation("es")}}));
  backend.roundTrip();
  test::pumpPending();
  EXPECT_EQ(*record, Json({{"public_id", "demo-acme-1"}, {"translations", Json::array()}}));
  // No reload either: the console's list is read again after a success that the dialog saw, and
  // this reply came too late.
  EXPECT_EQ(requestsTo(kCompanyVideos), reloadsBefore);
}

}  // namespace
}  // namespace quorlen::app
