/*
 * Checks the badge grid at two levels. The layout and text tests call its static functions with
 * tables of inputs and need no window, while the BadgesGridTest cases put a real grid on a page,
 * over a test backend. Showing the grid starts its own read, so a route or request count has to be
 * ready before show() is called. Results arrive through the main loop, which is why the checks
 * wait with pumpUntil instead of reading the widgets at once.
 */
#include "app/account/badges_grid_view.h"

#include <gtest/gtest.h>
#include <gtkmm/grid.h>

#include "app/account/badge_tile.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/l10n/app_localizations.h"
#include "platform/ui/overlays/overlay_host.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

// Derives id, name and description from the icon key, so badge("rocket", ...) is named "Medalha
// rocket". The unlock date is independent of the unlocked flag, which lets a case pair a locked
// badge with a date.
BadgeModel badge(const std::string& icon, const std::string& type, std::int64_t value, bool unlocked,
                 std::optional<std::string> unlockedAt = std::nullopt) {
  BadgeModel::Fields fields;
  fields.id = "b-" + icon;
  fields.name = "Medalha " + icon;
  fields.description = "Descrição de " + icon;
  fields.icon = icon;
  fields.requirementType = type;
  fields.requirementValue = value;
  fields.isUnlocked = unlocked;
  if (unlockedAt) fields.unlockedAt = IsoDateTime::parse(*unlockedAt);
  return BadgeModel(fields);
}

TEST(BadgesGridLayout, ColumnsFollowTheWindowWidth) {
  // The pairs sit on both sides of each step, since the lower bound belongs to the wider layout:
  // 599 still gives 4 columns and 600 gives 5, 849 gives 5 and 850 gives 6, 1199 gives 6 and 1200
  // gives 8.
  const std::pair<int, int> cases[] = {{320, 4}, {599, 4},  {600, 5},  {849, 5},
                                       {850, 6}, {1199, 6}, {1200, 8}, {2560, 8}};
  for (auto [width, columns] : cases) EXPECT_EQ(BadgesGridView::columnsForWidth(width), columns) << width;
}

TEST(BadgesGridLayout, IconKeysMapToSymbolAndColour) {
  EXPECT_EQ(BadgesGridView::colour("quiz_master"), ui::Color(0xFFFFB300));
  EXPECT_EQ(BadgesGridView::colour("first_step"), ui::Color(0xFF66BB6A));
  EXPECT_EQ(BadgesGridView::colour("specialist"), ui::Color(0xFFEF5350));
  // Keys match exactly: anything else is the blue star.
  for (const char* other : {"", "Quiz_Master", "quiz_master ", "rocket"}) {
    EXPECT_EQ(BadgesGridView::colour(other), ui::Color(0xFF448AFF)) << other;
    EXPECT_STREQ(BadgesGridView::iconName(other), "starred-symbolic") << other;
  }
  EXPECT_STRNE(BadgesGridView::iconName("trailblazer"), "starred-symbolic");
}

TEST(BadgesGridTexts, RequirementSentences) {
  struct Case {
    const char* language;
    const char* type;
    std::int64_t value;
    const char* sentence;
  };
  // A type with a sentence of its own carries the value as bare digits, 12000 without a thousands
  // separator. "streak_days" and the empty type fall back to the general sentence, where the value
  // 9 does not appear.
  const Case cases[] = {
      {"pt", "videos_watched", 5, "Assistir a 5 vídeo(s)."},
      {"en", "videos_watched", 5, "Watch 5 video(s)."},
      {"fr", "quizzes_passed", 3, "Réussir 3 quiz."},
      {"es", "quizzes_passed", 3, "Completar con éxito 3 cuestionario(s)."},
      {"pt", "perfect_score", 1, "Obter nota máxima em 1 quiz(zes)."},
      {"en", "tracks_completed", 12000, "Complete 12000 learning track(s)."},
      {"pt", "tracks_completed", 2, "Completar 2 trilha(s) de aprendizagem."},
      {"en", "streak_days", 9, "Complete achievement."},
      {"fr", "", 0, "Terminer la réussite."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.type);
    EXPECT_EQ(
        BadgesGridView::requirementText(badge("x", c.type, c.value, false), lookupAppLocalizations(Locale(c.language))),
        c.sentence);
  }
}

TEST(BadgesGridTexts, DateFromTheStoredFields) {
  EXPECT_EQ(BadgesGridView::formatDate(*IsoDateTime::parse("2025-03-05T10:00:00Z")), "05/03/2025");
  // Late in the day (UTC) stays on its own day whatever the local zone.
  EXPECT_EQ(BadgesGridView::formatDate(*IsoDateTime::parse("2025-12-31T23:59:59Z")), "31/12/2025");
  // Day and month are padded to two digits but the year is not, so year 0999 comes out as 999.
  EXPECT_EQ(BadgesGridView::formatDate(*IsoDateTime::parse("0999-01-09T00:00:00Z")), "09/01/999");
}

class BadgesGridTest : public DashboardTest {
 protected:
  // The texts of the open detail dialog.
  std::vector<std::string> dialogTexts() {
    // No host, or a host with nothing on top, gives an empty list, so an empty result is how the
    // tests recognise a closed dialog.
    ui::OverlayHost* host = ui::OverlayHost::of(*shell);
    Gtk::Widget* top = host ? host->topContent() : nullptr;
    return top ? textsIn(*top) : std::vector<std::string>();
  }
  bool dialogShows(const std::string& text) {
    for (const std::string& shown : dialogTexts()) {
      if (shown == text) return true;
    }
    return false;
  }
  void closeDialog() {
    ui::OverlayHost* host = ui::OverlayHost::of(*shell);
    if (host) host->dismissTop();
    test::pumpPending();
  }
};

TEST_F(BadgesGridTest, DetailDialogShowsTheRequirementOrTheUnlockDate) {
  auto& grid = show(std::make_unique<BadgesGridView>());
  struct Case {
    BadgeModel badge;
    const char* chip;
    const char* line;
  };
  const Case cases[] = {
      {badge("first_step", "videos_watched", 5, true, "2025-03-05T10:00:00Z"), "DESBLOQUEADO",
       "Desbloqueado em: 05/03/2025"},
      // Unlocked without a date: the requirement, not an invented date.
      {badge("first_step", "videos_watched", 5, true), "DESBLOQUEADO", "Requisito: Assistir a 5 vídeo(s)."},
      {badge("rocket", "streak_days", 9, false, "2025-03-05T10:00:00Z"), "BLOQUEADO",
       "Requisito: Completar conquista."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    grid.showBadgeDetail(c.badge);
    ASSERT_TRUE(test::pumpUntil([&] { return !dialogTexts().empty(); }));
    EXPECT_TRUE(dialogShows(c.badge.name()));
    EXPECT_TRUE(dialogShows(c.badge.description()));
    EXPECT_TRUE(dialogShows(c.chip));
    EXPECT_TRUE(dialogShows(c.line));
    EXPECT_TRUE(dialogShows("Fechar"));
    closeDialog();
    // The first two cases share name, description and chip, so a dialog still closing could
    // satisfy the next case's checks. Waiting for the texts to go keeps each case on its own
    // dialog.
    ASSERT_TRUE(test::pumpUntil([&] { return dialogTexts().empty(); }));
  }
}

TEST_F(BadgesGridTest, ServerTextIsPlain) {
  auto& grid = show(std::make_unique<BadgesGridView>());
  BadgeModel::Fields fields = badge("x", "videos_watched", 1, false).fields();
  fields.name = "<b>Ouro</b>";
  fields.description = "<i>&amp;</i>";
  grid.showBadgeDetail(BadgeModel(fields));
  ASSERT_TRUE(test::pumpUntil([&] { return !dialogTexts().empty(); }));
  // A label's get_text() returns its text with markup already removed. Had the name been parsed,
  // "Ouro" would come back here, and the description would come back as "&".
  EXPECT_TRUE(dialogShows("<b>Ouro</b>"));
  EXPECT_TRUE(dialogShows("<i>&amp;</i>"));
}

TEST_F(BadgesGridTest, EmptyListWithoutTheProviderIsTheEmptyCard) {
  signIn();
  answerBadges(nlohmann::json::array());
  auto& grid = show(std::make_unique<BadgesGridView>());
  ASSERT_TRUE(test::pumpUntil(
      [&] { return grid.content() != nullptr && shows(grid, "Nenhuma medalha configurada no sistema."); }));
  EXPECT_EQ(grid.columns(), 0);
}

TEST_F(BadgesGridTest, SpinnerWhileTheFirstListLoads) {
  signIn();
  answerBadges(nlohmann::json::array());
  // This first read leaves an empty list behind before the route is changed to one that never
  // answers. The grid therefore starts from an empty list with its own read pending, and must show
  // the spinner and not the empty card.
  ASSERT_TRUE(fetchBadges()) << "the badge read reaches the backend";
  backend.on("GET", "/api/gamification/badges", Reply::never());
  // Taken after the first read, so that before + 1 is the request sent by the grid.
  const std::size_t before = backend.requestCount();
  auto& grid = show(std::make_unique<BadgesGridView>());
  ASSERT_TRUE(test::pumpUntil([&] { return dynamic_cast<ActivitySpinner*>(grid.content()) != nullptr; }));
  // Answered once the grid's read is held, not before it arrives.
  ASSERT_TRUE(backend.waitForRequests(before + 1));
  backend.answerHeld(Reply::json(200, nlohmann::ordered_json::array({{{"_id", "b1"},
                                                                      {"name", "Primeiro Passo"},
                                                                      {"icon", "first_step"},
                                                                      {"requirementType", "videos_watched"},
                                                                      {"requirementValue", 1},
                                                                      {"isUnlocked", true}}})));
  ASSERT_TRUE(test::pumpUntil([&] { return grid.columns() != 0; }));
  EXPECT_TRUE(shows(grid, "Primeiro Passo"));
}

TEST_F(BadgesGridTest, FailedReadShowsTheFailureLine) {
  signIn();
  backend.on("GET", "/api/gamification/badges", Reply::json(500, {{"error", "down"}}));
  // True although the reply is a 500: fetchBadges counts requests sent, not lists received.
  ASSERT_TRUE(fetchBadges()) << "the badge read reaches the backend";
  auto& grid = show(std::make_unique<BadgesGridView>());
  ASSERT_TRUE(
      test::pumpUntil([&] { return shows(grid, "Não foi possível carregar. Atualize para tentar novamente."); }));
  EXPECT_FALSE(shows(grid, "Nenhuma medalha configurada no sistema."));
}

TEST_F(BadgesGridTest, OneReadPerInsertionAndColumnsByWindowWidth) {
  signIn();
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 10; ++i) {
    // Entry 0 carries the only unknown icon key, and its tile is looked up in cell (0, 0) below,
    // so this also relies on the grid keeping the list's order.
    list.push_back({{"_id", "b" + std::to_string(i)},
                    {"name", "Medalha " + std::to_string(i)},
                    {"icon", i == 0 ? "mystery" : "first_step"},
                    {"requirementType", "videos_watched"},
                    {"requirementValue", i},
                    {"isUnlocked", i < 3}});
  }
  answerBadges(list);
  ASSERT_TRUE(fetchBadges()) << "the badge read reaches the backend";
  const size_t before = requestsTo("/api/gamification/badges");
  auto& grid = show(std::make_unique<BadgesGridView>());
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("/api/gamification/badges") == before + 1; }));
  ASSERT_TRUE(test::pumpUntil([&] { return grid.columns() != 0; }));
  // An unknown key gets the star in blue accent.
  auto* gridWidget = dynamic_cast<Gtk::Grid*>(grid.content());
  ASSERT_NE(gridWidget, nullptr);
  auto* first = dynamic_cast<BadgeTile*>(gridWidget->get_child_at(0, 0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->iconName(), "starred-symbolic");

  const std::pair<int, int> widths[] = {{599, 4}, {600, 5}, {850, 6}, {1200, 8}};
  for (auto [width, columns] : widths) {
    SCOPED_TRACE(width);
    window.resize(width, 600);
    // GTK applies a resize later, so the wait needs the new width and the matching column count
    // together.
    ASSERT_TRUE(test::pumpUntil([&] { return window.get_allocated_width() == width && grid.columns() == columns; }));
  }
  // Four resizes have gone by. The round trip gives a stray request time to reach the backend
  // before the count is compared.
  backend.roundTrip();
  EXPECT_EQ(requestsTo("/api/gamification/badges"), before + 1);
}

}  // namespace
}  // namespace quorlen::app
