/*
 * Checks the business dashboard, from its text and certificate helpers up to the built page. The
 * first tests call static functions and need no window. The others use the fixture: they sign in,
 * set the backend's replies, load the learner's profile where the lists matter, and only then show
 * a dashboard. They pump the main loop until a widget or request appears, then read labels, click
 * buttons and look at the page on top of the navigator. Tests that show several dashboards pop
 * each one before the next.
 */
#include "app/account/b2b_dashboard.h"

#include <gtest/gtest.h>
#include <gtkmm/grid.h>

#include "app/core/controls/glass_horizontal_scroll.h"
#include "app/core/l10n/app_localizations.h"
#include "app/feed/offline_library_screen.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/poa_certificate_screen.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

// Builds a configuration in which only the works council flag varies, so a difference between two
// dashboards comes from that flag.
AppConfig tenant(bool worksCouncil) {
  return AppConfig::fromMap({{"app_name", "Acme"}, {"model", "b2b"}, {"works_council_mode_enabled", worksCouncil}});
}

TEST(B2BDashboardTexts, PendingSentenceHasZeroOneAndOtherForms) {
  struct Case {
    const char* language;
    std::size_t count;
    const char* sentence;
  };
  // Zero has its own sentence rather than "0 ...", and only exactly 1 takes the singular. Spanish
  // 21 guards against choosing the form by the last digit.
  const Case cases[] = {
      {"pt", 0, "Nenhum treinamento pendente"}, {"pt", 1, "1 treinamento pendente"},
      {"pt", 7, "7 treinamentos pendentes"},    {"en", 0, "No pending training"},
      {"en", 1, "1 pending training"},          {"en", 7, "7 pending trainings"},
      {"fr", 2, "2 formations en attente"},     {"es", 21, "21 entrenamientos pendientes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
    EXPECT_EQ(B2BDashboard::pendingSentence(c.count, lookupAppLocalizations(Locale(c.language))), c.sentence);
  }
}

TEST(B2BDashboardCertificates, ArgumentsOfTheCertificatePage) {
  struct Case {
    nlohmann::json certificate;
    bool isCompliance;
    std::string tagName;
  };
  // The two results follow different rules. Starting with "PoA:" is enough for compliance, but the
  // prefix is removed only with its blank, so "PoA:NR 35" is compliant and keeps its whole tag.
  // "Curso PoA: NR 35" is neither, because the prefix is not at the start. A null tag counts as a
  // missing one.
  const Case cases[] = {
      // Only the first "PoA: " goes; a tag without the blank keeps it all.
      {{{"tagName", "PoA: NR 35"}}, true, "NR 35"},
      {{{"tagName", "PoA:NR 35"}}, true, "PoA:NR 35"},
      {{{"tagName", "NR 35"}}, false, "NR 35"},
      {{{"tagName", "PoA: NR 35 PoA: anexo"}}, true, "NR 35 PoA: anexo"},
      {{{"tagName", "Curso PoA: NR 35"}}, false, "Curso PoA: NR 35"},
      {nlohmann::json::object(), false, ""},
      {{{"tagName", nullptr}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate.dump());
    const B2BDashboard::CertificatePage page = B2BDashboard::certificatePage(c.certificate);
    EXPECT_EQ(page.isCompliance, c.isCompliance);
    EXPECT_EQ(page.tagName, c.tagName);
  }
}

TEST(B2BDashboardCertificates, DatesHashAndId) {
  // With both dates present, issueDate wins over createdAt. The formatted value always carries
  // milliseconds, hence the added ".000".
  const auto full = B2BDashboard::certificatePage({{"tagName", "NR 35"},
                                                   {"certificateHash", "abc123"},
                                                   {"issueDate", "2025-03-05T10:00:00Z"},
                                                   {"createdAt", "2024-01-01T00:00:00Z"},
                                                   {"_id", "cert-1"}});
  EXPECT_EQ(IsoDateTime::format(full.issueDate), "2025-03-05T10:00:00.000Z");
  EXPECT_EQ(full.certificateHash, "abc123");
  EXPECT_EQ(full.certificateId, std::optional<std::string>("cert-1"));

  // Without an issue date the creation date is used. A missing hash becomes an empty string, while
  // a missing id stays absent, so the two are compared differently.
  const auto created = B2BDashboard::certificatePage({{"createdAt", "2024-01-02T03:04:05Z"}});
  EXPECT_EQ(IsoDateTime::format(created.issueDate), "2024-01-02T03:04:05.000Z");
  EXPECT_EQ(created.certificateHash, "");
  EXPECT_EQ(created.certificateId, std::nullopt);

  // An unreadable issue date falls back like a missing one.
  const auto unreadable = B2BDashboard::certificatePage({{"issueDate", "soon"}, {"createdAt", "2024-01-02"}});
  EXPECT_EQ(unreadable.issueDate, *IsoDateTime::parse("2024-01-02"));

  // With no date at all the page takes the current time. That cannot be compared with a fixed
  // value, so it is bracketed between two readings of the clock.
  const DateTime before = IsoDateTime::now();
  const auto undated = B2BDashboard::certificatePage(nlohmann::json::object());
  const DateTime after = IsoDateTime::now();
  EXPECT_GE(undated.issueDate, before);
  EXPECT_LE(undated.issueDate, after);
}

TEST_F(DashboardTest, WorksCouncilModeHidesAchievementsRankingAndCertificates) {
  signIn();
  for (bool worksCouncil : {false, true}) {
    SCOPED_TRACE(worksCouncil ? "works council" : "normal");
    auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(worksCouncil)));
    // The learning banner is present in both modes, which makes it a usable sign that the page is
    // built before the absence of other widgets is checked.
    ASSERT_TRUE(test::pumpUntil([&] { return dashboard.learningBanner() != nullptr; }));
    EXPECT_EQ(shows(dashboard, "Minhas Conquistas"), !worksCouncil);
    EXPECT_EQ(dashboard.rankingButton() != nullptr, !worksCouncil);
    EXPECT_EQ(shows(dashboard, "Nenhuma conquista obtida ainda"), !worksCouncil);
    // These sections must survive in both modes: the flag removes the competitive parts and the
    // certificates, not learning, medals, vouchers or the offline library.
    for (const char* kept : {"Meu Aprendizado", "Minhas Medalhas", "Meus Vouchers Digitais", "Biblioteca Offline",
                             "Vídeos e Treinamentos Salvos"}) {
      EXPECT_TRUE(shows(dashboard, kept)) << kept;
    }
    // No challenge is held: the banner comes first, with the zero form and no chip.
    EXPECT_EQ(dashboard.challengeButton(), nullptr);
    EXPECT_EQ(dashboard.pendingChip(), nullptr);
    EXPECT_EQ(dashboard.pendingLabel()->get_text(), "Nenhum treinamento pendente");
    // The dashboard is closed and its pending events run before the next pass, so the second mode
    // starts without the first page on the navigator.
    shell->navigator().pop();
    test::pumpPending();
  }
}

// At the widest layout (eight columns) every medal keeps clear of the
// window's sides, the last one included.
TEST_F(DashboardTest, EveryMedalKeepsClearOfTheWindowSides) {
  signIn();
  // Eight unlocked medals fill one row of eight columns, putting a tile at both the left and the
  // right edge.
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 8; ++i) {
    list.push_back({{"_id", "b" + std::to_string(i)},
                    {"name", "Medalha " + std::to_string(i)},
                    {"icon", "first_step"},
                    {"requirementType", "videos_watched"},
                    {"requirementValue", i},
                    {"isUnlocked", true}});
  }
  // The reply is set before the dashboard is shown, so that its badges are built from this list.
  answerBadges(list);
  window.resize(1280, 720);
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  // The resize and the reply both take effect over later turns of the loop. A GTK widget reports a
  // width of 1 until it is first allocated, so measuring before all four conditions hold would
  // read meaningless positions.
  ASSERT_TRUE(test::pumpUntil([&] {
    return window.get_allocated_width() == 1280 && dashboard.badges().columns() == 8 &&
           dynamic_cast<Gtk::Grid*>(dashboard.badges().content()) &&
           dashboard.badges().content()->get_allocated_width() > 1;
  }));
  auto* grid = dynamic_cast<Gtk::Grid*>(dashboard.badges().content());
  ASSERT_EQ(grid->get_children().size(), 8u);
  for (Gtk::Widget* tile : grid->get_children()) {
    int x = 0, y = 0;
    // Tile positions are converted to window coordinates, as the margin is measured from the
    // window and not from the grid. At a width of 1280 a tile must begin at 8 or later and end at
    // 1272 or earlier.
    ASSERT_TRUE(tile->translate_coordinates(window, 0, 0, x, y));
    EXPECT_GE(x, 8);
    EXPECT_LE(x + tile->get_allocated_width(), window.get_allocated_width() - 8);
  }
}

TEST_F(DashboardTest, ButtonsOpenTheirPagesWithTheirArguments) {
  signIn();
  const AppConfig config = tenant(false);
  auto& dashboard = show(std::make_unique<B2BDashboard>(config));
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.rankingButton() != nullptr; }));

  // The new page is checked right after the click, without pumping, so the button has to push its
  // page synchronously. Each pop brings the dashboard back for the next button.
  dashboard.rankingButton()->clicked();
  EXPECT_EQ(topPageName(), "RankingScreen");
  shell->navigator().pop();

  dashboard.learningBanner()->clicked();
  // The cast gives access to what the page was built with: the hub must receive the dashboard's
  // own configuration and open on its first tab.
  auto* hub = dynamic_cast<MyLearningHubScreen*>(topPage());
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->config(), config);
  EXPECT_EQ(hub->initialTab(), 0);
  shell->navigator().pop();

  dashboard.offlineLibraryButton()->clicked();
  EXPECT_NE(dynamic_cast<OfflineLibraryScreen*>(topPage()), nullptr);
  shell->navigator().pop();

  dashboard.storeButton()->clicked();
  EXPECT_EQ(topPageName(), "CatalogScreen");
}

TEST_F(DashboardTest, TextsFollowTheLanguageAndEveryButtonIsNamed) {
  signIn();
  // The language is set before the dashboard exists, so this part checks the texts it is built
  // with; the switch to French further down checks that a living page changes.
  language->setLocale(Locale("en"));
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.rankingButton() != nullptr; }));
  EXPECT_EQ(dashboard.pendingLabel()->get_text(), "No pending training");
  for (const char* shown : {"My Achievements", "View Leaderboard", "No achievements earned yet", "My Badges",
                            "My Digital Vouchers", "Official Store", "Offline Library"}) {
    EXPECT_TRUE(shows(dashboard, shown)) << shown;
  }
  // The accessible name is what a screen reader announces, so none of these buttons may leave it
  // empty.
  for (Gtk::Button* button : {dashboard.learningBanner(), dashboard.rankingButton(), dashboard.storeButton(),
                              dashboard.offlineLibraryButton()}) {
    EXPECT_FALSE(button->get_accessible()->get_name().empty());
  }
  language->setLocale(Locale("fr"));
  // The change of language is awaited through one heading; the pending sentence must have changed
  // by the same moment, including its zero form.
  ASSERT_TRUE(test::pumpUntil([&] { return shows(dashboard, "Mes Réussites"); }));
  EXPECT_EQ(dashboard.pendingLabel()->get_text(), "Aucune formation en attente");
}

TEST_F(DashboardTest, WithoutLanguageSetsTheTextsArePortuguese) {
  signIn();
  // Dropping the language object before the page is built leaves the dashboard with no language to
  // ask, and it must fall back to Portuguese.
  language.reset();
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.storeButton() != nullptr; }));
  EXPECT_TRUE(shows(*dashboard.storeButton(), "Ver Catálogo"));
  EXPECT_TRUE(shows(dashboard, "Minhas Medalhas"));
  EXPECT_EQ(dashboard.pendingLabel()->get_text(), "Nenhum treinamento pendente");
}

TEST_F(DashboardTest, PendingCountAndChipFromTheAssignedVideos) {
  signIn();
  struct Case {
    int assigned;
    const char* language;
    const char* sentence;
  };
  // The same counts appear in two languages, so the sentence is shown to depend on both the number
  // of assigned videos and the current locale.
  const Case cases[] = {{0, "pt", "Nenhum treinamento pendente"},
                        {1, "pt", "1 treinamento pendente"},
                        {7, "pt", "7 treinamentos pendentes"},
                        {1, "en", "1 pending training"},
                        {7, "en", "7 pending trainings"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    // The order matters: the reply must be in place before the profile is loaded, and the profile
    // loaded before the dashboard is built from it.
    answerAssigned(c.assigned);
    ASSERT_TRUE(loadLearnerProfile()) << "the learner's lists are read from the backend";
    language->setLocale(Locale(c.language));
    auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
    ASSERT_TRUE(test::pumpUntil([&] { return dashboard.pendingLabel() != nullptr; }));
    EXPECT_EQ(dashboard.pendingLabel()->get_text(), c.sentence);
    // The chip exists only when something is pending and holds the bare number: with 7 assigned,
    // the sentence reads "7 treinamentos pendentes" and the chip "7".
    if (c.assigned == 0) {
      EXPECT_EQ(dashboard.pendingChip(), nullptr);
    } else {
      ASSERT_NE(dashboard.pendingChip(), nullptr);
      EXPECT_EQ(dashboard.pendingChip()->get_text(), std::to_string(c.assigned));
    }
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(DashboardTest, CertificateCardsOpenTheCertificatePage) {
  signIn();
  // Each record lacks something different: the first is complete, the second has no hash or issue
  // date, the third no date or id, and the last not even a tag.
  answerCertificates(nlohmann::json::array({
      {{"tagName", "PoA: NR 35"}, {"certificateHash", "h1"}, {"issueDate", "2025-03-05T10:00:00Z"}, {"_id", "c1"}},
      {{"tagName", "PoA:NR 35"}, {"createdAt", "2024-01-02T03:04:05Z"}, {"_id", "c2"}},
      {{"tagName", "NR 35"}, {"certificateHash", "h3"}},
      {{"certificateHash", "h4"}},
  }));
  ASSERT_TRUE(loadLearnerProfile()) << "the learner's lists are read from the backend";
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  // Waiting for all four buttons keeps the indexing below within bounds.
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.certificateButtons().size() == 4; }));
  ASSERT_NE(dashboard.certificateShelf(), nullptr);
  // The card shows the tag as stored; a certificate without one is named.
  for (const char* shown : {"PoA: NR 35", "PoA:NR 35", "NR 35", "Certificado"}) {
    EXPECT_TRUE(shows(*dashboard.certificateShelf(), shown)) << shown;
  }
  struct Expected {
    bool isCompliance;
    std::string tagName;
    std::string hash;
    std::optional<std::string> id;
  };
  // The rows stand in the order of the backend's list, because button i is compared with row i.
  // The tag here is the one passed to the page, so "PoA: NR 35" on the card becomes "NR 35", and
  // the untagged card's "Certificado" becomes an empty tag.
  const Expected expected[] = {{true, "NR 35", "h1", "c1"},
                               {true, "PoA:NR 35", "", "c2"},
                               {false, "NR 35", "h3", std::nullopt},
                               {false, "", "h4", std::nullopt}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    dashboard.certificateButtons()[i]->clicked();
    auto* page = dynamic_cast<PoaCertificateScreen*>(topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->isCompliance(), expected[i].isCompliance);
    EXPECT_EQ(page->tagName(), expected[i].tagName);
    EXPECT_EQ(page->certificateHash(), expected[i].hash);
    EXPECT_EQ(page->certificateId(), expected[i].id);
    // Only the second certificate relies on createdAt, so its page shows that the fallback date
    // reaches the screen.
    if (i == 1) {
      EXPECT_EQ(IsoDateTime::format(page->issueDate()), "2024-01-02T03:04:05.000Z");
    }
    shell->navigator().pop();
  }
}

TEST_F(DashboardTest, FailedReadsShowTheFailureLineNotAnEmptyState) {
  signIn();
  // Both lists fail while the profile load itself must still succeed, so the dashboard has to tell
  // a failed list from an empty one.
  backend.on("GET", "/videos", Reply::json(500, {{"error", "down"}}));
  backend.on("GET", "/api/b2b/certificates", Reply::json(500, {{"error", "down"}}));
  ASSERT_TRUE(loadLearnerProfile()) << "the learner's lists are read from the backend";
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.certificatesMessage() != nullptr; }));
  const std::string failure = "Não foi possível carregar. Atualize para tentar novamente.";
  EXPECT_EQ(dashboard.pendingLabel()->get_text(), failure);
  EXPECT_EQ(dashboard.certificatesMessage()->get_text(), failure);
  // An empty-state text here would tell the learner that nothing is pending or earned, when in
  // truth it is unknown.
  EXPECT_FALSE(shows(dashboard, "Nenhum treinamento pendente"));
  EXPECT_FALSE(shows(dashboard, "Nenhuma conquista obtida ainda"));
}

TEST_F(DashboardTest, ClosingTheStoreReadsTheVouchersOnce) {
  signIn();
  ASSERT_TRUE(loadLearnerProfile()) << "the learner's lists are read from the backend";
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.storeButton() != nullptr; }));
  // Building the page may already have read the vouchers, so the test counts from here instead of
  // from zero.
  const size_t before = requestsTo("/ecommerce/my-vouchers");
  dashboard.storeButton()->clicked();
  ASSERT_EQ(topPageName(), "CatalogScreen");
  backend.roundTrip();
  // Opening the store must not cause a read; only closing it may.
  EXPECT_EQ(requestsTo("/ecommerce/my-vouchers"), before);
  shell->navigator().pop();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/ecommerce/my-vouchers") == before + 1; }));
  // The wait above ends at the first new request. Another round trip gives a duplicate the chance
  // to arrive before the final count.
  backend.roundTrip();
  EXPECT_EQ(requestsTo("/ecommerce/my-vouchers"), before + 1);
}

TEST_F(DashboardTest, StoreClosedAfterTheDashboardWentReadsNothing) {
  signIn();
  auto& dashboard = show(std::make_unique<B2BDashboard>(tenant(false)));
  ASSERT_TRUE(test::pumpUntil([&] { return dashboard.storeButton() != nullptr; }));
  dashboard.storeButton()->clicked();
  ASSERT_EQ(topPageName(), "CatalogScreen");
  // The dashboard's page leaves while the store is open.
  shell->navigator().removeRoute(shell->navigator().routeAt(1));
  test::pumpPending();
  // Counted after the dashboard's removal has been processed, so anything that removal requested
  // is not blamed on closing the store.
  const size_t before = requestsTo("/ecommerce/my-vouchers");
  // The store now closes with no dashboard left to refresh; its closing must neither reach for the
  // departed page nor request the vouchers.
  shell->navigator().pop();
  test::pumpPending();
  backend.roundTrip();
  EXPECT_EQ(requestsTo("/ecommerce/my-vouchers"), before);
}

}  // namespace
}  // namespace quorlen::app
