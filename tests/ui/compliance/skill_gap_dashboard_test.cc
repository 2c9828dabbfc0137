/*
 * Checks the skill-gap dashboard, first its static layout rules on literal items, then the live
 * view inside the management screen with scripted replies. Each live test registers its department
 * and heatmap replies, opens the dashboard, and pumps the main loop until the view or the request
 * log shows the expected state. The view and the tests share one SkillGapProvider from the state
 * scope, so a test can start a read through the provider and watch the view follow.
 */
#include "app/console_content/skill_gap_dashboard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/ui/compliance/compliance_console_fixture.h"

namespace quorlen::app {
namespace {

using nlohmann::json;
using test::Reply;
using Band = SkillGapDashboard::Band;

constexpr const char* kHeatmap = "/api/b2b/analytics/skill-gap/heatmap";
constexpr const char* kConsolidate = "/api/b2b/analytics/skill-gap/consolidate";

json gapItem(const std::string& department, const std::string& skill, json level) {
  return {{"department", department}, {"skillName", skill}, {"competenceLevel", level}, {"failureRateInQuizzes", 0.1}};
}

// An item without a skill name adds an empty string, so the list stays as long as the input.
std::vector<std::string> skillsOf(const std::vector<json>& items) {
  std::vector<std::string> skills;
  for (const json& item : items) skills.push_back(item.value("skillName", ""));
  return skills;
}

TEST(SkillGapLayoutTest, LevelsBandsOrderAndCards) {
  struct LevelCase {
    json level;
    Band band;
    std::string text;
  };
  // A band includes its lower bound: 49 is critical and 50 moderate, 79.5 is moderate and 80
  // proficient. The level text keeps a fraction only where there is one.
  for (const auto& c : std::vector<LevelCase>{{49, Band::Critical, "49%"},
                                              {50, Band::Moderate, "50%"},
                                              {79.5, Band::Moderate, "79.5%"},
                                              {80, Band::Proficient, "80%"},
                                              {"90", Band::Critical, "0%"},  // not a number counts as 0
                                              {nullptr, Band::Critical, "0%"}}) {
    SCOPED_TRACE(c.level.dump());
    const json item = {{"competenceLevel", c.level}};
    EXPECT_EQ(SkillGapDashboard::bandOf(SkillGapDashboard::levelOf(item)), c.band);
    EXPECT_EQ(SkillGapDashboard::levelText(item), c.text);
  }
  // Figures are cut and not rounded: 0.257 is 25.7 percent and gives 25, and 7.9 queries give 7. A
  // missing or non-numeric field counts as 0.
  EXPECT_EQ(SkillGapDashboard::failurePercentOf({{"failureRateInQuizzes", 0.257}}), 25);
  EXPECT_EQ(SkillGapDashboard::aiQueriesOf({{"failureRateInQuizzes", 0.257}}), 0);
  EXPECT_EQ(SkillGapDashboard::aiQueriesOf({{"aiQueriesCount", 7.9}}), 7);
  EXPECT_EQ(SkillGapDashboard::failurePercentOf({{"failureRateInQuizzes", "x"}}), 0);

  // No items: the company's departments (without "Todos") and the three fixed skills, sorted.
  auto empty = SkillGapDashboard::layoutOf({}, {"B", "A", "Todos", ""});
  EXPECT_EQ(empty.departments, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(empty.rows, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(empty.columns, (std::vector<std::string>{"Comunicação e Negociação", "Processos Operacionais",
                                                     "Segurança da Informação"}));
  EXPECT_TRUE(empty.criticalGaps.empty());
  EXPECT_TRUE(empty.recommendations.empty());

  // Byte order: capitals first, accented letters after z; seven gaps give the five lowest, ties in list order.
  const std::vector<json> items = {gapItem("b", "s1", 10),  gapItem("B", "s2", 70), gapItem("á", "s3", 5),
                                   gapItem("z", "s4", 10),  gapItem("Z", "s5", 79), gapItem("b", "s6", 60),
                                   gapItem("b", "s7", 100), gapItem("B", "s8", 2)};
  // With items present the rows come from the items alone, so "Outro" does not appear.
  auto layout = SkillGapDashboard::layoutOf(items, {"Outro"});
  EXPECT_EQ(layout.rows, (std::vector<std::string>{"B", "Z", "b", "z", "á"}));
  // Seven of the eight items lie below 80. Sorted by level they are 2, 5, 10, 10, 60, 70 and 79,
  // and the list stops after five. s1 and s4 both have 10, and s1 comes first as it does in the
  // input.
  EXPECT_EQ(skillsOf(layout.criticalGaps), (std::vector<std::string>{"s8", "s3", "s1", "s4", "s6"}));

  // Recommendations: below 80 only, one entry per track, fallbacks in Portuguese.
  const std::vector<json> advised = {
      {{"competenceLevel", 40}, {"recommendedTracks", json::array({{{"title", "EPI"}}, json::object()})}},
      {{"department", "Ops"},
       {"skillName", "NR-12"},
       {"competenceLevel", 50},
       {"recommendedTracks", json::array({{{"title", "EPI"}}})}},
      {{"department", "Ops"},
       {"skillName", "NR-10"},
       {"competenceLevel", 80},
       {"recommendedTracks", json::array({{{"title", "Elétrica"}}})}}};
  // The first item gives two entries, its second track having no title and so becoming "Trilha".
  // The second item gives "EPI" again, so equal tracks of different items are not merged. The
  // third sits at exactly 80 and gives none, which makes three.
  auto advice = SkillGapDashboard::layoutOf(advised, {}).recommendations;
  ASSERT_EQ(advice.size(), 3u);
  EXPECT_EQ(advice[0].department + "|" + advice[0].skill + "|" + advice[0].track, "Setor|Competência|EPI");
  EXPECT_EQ(advice[1].track, "Trilha");
  EXPECT_EQ(advice[2].department + "|" + advice[2].skill + "|" + advice[2].track, "Ops|NR-12|EPI");

  // Cards side by side only when more than 800 pixels remain inside the margins.
  EXPECT_FALSE(SkillGapDashboard::cardsSideBySide(800 + 32));
  EXPECT_TRUE(SkillGapDashboard::cardsSideBySide(801 + 32));
}

class SkillGapDashboardTest : public ComplianceConsoleTest {
 protected:
  // Opens a new console on each call but signs in only on the first, so one test can open several
  // in turn. The returned view belongs to the pushed page and must not be used after that page is
  // popped.
  SkillGapDashboard& openDashboard() {
    if (!signedIn_) signIn(kManager);
    signedIn_ = true;
    auto page = std::make_unique<ManagementScreen>(std::nullopt);
    // The reference is taken before the pointer is moved into the navigator, because page is null
    // from then on.
    ManagementScreen& screen = *page;
    ui::RouteSettings settings;
    settings.name = "ManagementScreen";
    shell->navigator().push(std::move(page), std::move(settings));
    // The running count of openings goes to settle, which the first call gets as 1 and each later
    // call as one more.
    EXPECT_TRUE(settle(screen, ++opened_)) << logs.joined();
    auto* view = dynamic_cast<SkillGapDashboard*>(screen.desktopViews().at("tabSkillGap"));
    EXPECT_NE(view, nullptr);
    return *view;
  }

 private:
  bool signedIn_ = false;
  int opened_ = 0;
};

TEST_F(SkillGapDashboardTest, ShowsTheHeatmapReadAfterOpeningWithTheFirstDepartmentChosen) {
  backend.on("GET", "/api/b2b/company/departments", Reply::json(200, json::array({"B", "A", "Todos"})));
  // The first read brings an empty list and the second one four items, so the grid must change its
  // shape while the view stays open.
  backend.onSequence("GET", kHeatmap,
                     {Reply::json(200, json::array()),
                      Reply::json(200, json::array({gapItem("A", "EPI", 49), gapItem("A", "NR", 50),
                                                    gapItem("B", "EPI", 79.5), gapItem("B", "NR", 80)}))});
  SkillGapDashboard& view = openDashboard();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", kHeatmap) == 1 && skillGaps().heatmapLoaded(); }));
  ASSERT_TRUE(test::pumpUntil([&] { return view.cellTexts().size() == 2; }));
  // Without items each of the two departments gets the three fixed skills, with a dash in every
  // cell.
  EXPECT_EQ(view.cellTexts()[0], std::vector<std::string>(3, "-"));
  // "B" comes first in the backend's list. The choice follows that order and not the sorted rows,
  // where "A" leads.
  EXPECT_EQ(view.selectedDepartment(), "B");
  EXPECT_TRUE(showsText(view, "Nenhum gap crítico detectado (nota < 80)."));

  test::await(skillGaps().fetchHeatmap());
  // The first row shrinks from three cells to two once the skills come from the items, and that
  // marks the new grid as shown.
  ASSERT_TRUE(test::pumpUntil([&] { return view.cellTexts().size() == 2 && view.cellTexts()[0].size() == 2; }));
  EXPECT_EQ(view.cellTexts()[0], (std::vector<std::string>{"49%", "50%"}));
  EXPECT_EQ(view.cellTexts()[1], (std::vector<std::string>{"79.5%", "80%"}));
  EXPECT_EQ(view.selectedDepartment(), "B");
}

TEST_F(SkillGapDashboardTest, ConsolidationReportsTheBackendsAnswer) {
  struct Case {
    std::string name;
    json departments;
    std::optional<std::string> chosen;  // the department the view preselects
    std::optional<Reply> reply;         // none: nothing may be sent
    std::string snack;
    ui::Color colour;
    int heatmapReads;
  };
  // Only a 200 counts as done: the 201 case expects the failure text and no further heatmap read.
  // Without a department the press must end in a hint, with nothing sent.
  const std::vector<Case> cases = {
      {"accepted", json::array({"B", "A"}), "B", Reply::json(200, json::object()),
       "Consolidação concluída com sucesso!", ui::colors::green, 1},
      {"created is not done", json::array({"B"}), "B", Reply::json(201, json::object()),
       "Erro ao consolidar dados via IA.", ui::colors::red, 0},
      {"no department", json::array(), std::nullopt, std::nullopt, "Selecione um departamento para atualizar.",
       ui::colors::orange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/b2b/company/departments", Reply::json(200, c.departments));
    if (c.reply) backend.on("POST", kConsolidate, *c.reply);
    // The request log runs on through all the cases, so the expected count is the one so far plus
    // the read made by this opening.
    const size_t reads = requestsTo("GET", kHeatmap) + 1;
    const size_t firstRequest = backend.requests().size();
    SkillGapDashboard& view = openDashboard();
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", kHeatmap) == reads && !skillGaps().heatmapFailed(); }));
    // The departments come with the console's load: the press waits until the view shows them.
    ASSERT_TRUE(test::pumpUntil([&] { return view.selectedDepartment() == c.chosen; }));
    view.consolidateButton()->clicked();
    ASSERT_TRUE(snackShows(c.snack));
    EXPECT_EQ(shell->messenger().currentBackground(), c.colour);
    EXPECT_FALSE(view.isConsolidating());
    // After a success the extra heatmap read has already reached the backend when the message
    // appears, so no further wait is needed here.
    EXPECT_EQ(static_cast<int>(requestsTo("GET", kHeatmap) - reads), c.heatmapReads);
    std::vector<std::string> bodies;
    const auto all = backend.requests();
    for (size_t i = firstRequest; i < all.size(); ++i) {
      if (all[i].path == kConsolidate) bodies.push_back(all[i].body);
    }
    // Only requests of this case are gathered, starting at firstRequest. An empty list proves that
    // no consolidation was sent.
    EXPECT_EQ(bodies, c.reply ? std::vector<std::string>{R"({"department":"B"})"} : std::vector<std::string>{});
    // The console is closed and the message cleared, so the next case starts with a new view and
    // cannot match an old text.
    shell->navigator().pop();
    shell->messenger().clearSnackBars();
  }
}

TEST_F(SkillGapDashboardTest, AFailedReadShowsAFailureWithARetryAndAGoneViewShowsNothing) {
  backend.on("GET", "/api/b2b/company/departments", Reply::json(200, json::array({"B"})));
  backend.onSequence("GET", kHeatmap,
                     {Reply::json(500, json::object()), Reply::json(200, json::array({gapItem("B", "EPI", 30)}))});
  SkillGapDashboard& view = openDashboard();
  ASSERT_TRUE(test::pumpUntil([&] { return showsText(view, "Não foi possível carregar o mapa de competências."); }));
  EXPECT_FALSE(showsText(view, "Nenhum dado de gap consolidado."));
  auto* retry = ComplianceConsoleTest::findIn<Gtk::Button>(view);
  ASSERT_NE(retry, nullptr);
  test::await(skillGaps().fetchHeatmap());
  // Both signs are needed: the grid has its single cell, and the failure text is gone.
  ASSERT_TRUE(test::pumpUntil([&] {
    return view.cellTexts().size() == 1 && view.cellTexts()[0].size() == 1 &&
           !showsText(view, "Não foi possível carregar o mapa de competências.");
  }));

  // The console goes while the consolidation runs: the holder still reads the heatmap, nothing is shown.
  backend.on("POST", kConsolidate, Reply::never());
  // The level 40 differs from the 30 read before, so the provider's new content can be told from
  // the old.
  backend.on("GET", kHeatmap, Reply::json(200, json::array({gapItem("B", "EPI", 40)})));
  view.consolidateButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("POST", kConsolidate) == 1; }));
  // The view is gone after this, so the rest of the test looks only at the provider, the request
  // log and the messenger.
  shell->navigator().pop();
  const size_t reads = requestsTo("GET", kHeatmap);
  backend.answerHeld(Reply::json(200, json::object()));
  // The count shows that the request arrived, and the level shows that its answer was stored. The
  // check for an empty list comes before the access to element 0.
  ASSERT_TRUE(test::pumpUntil([&] {
    return requestsTo("GET", kHeatmap) == reads + 1 && !skillGaps().heatmap().empty() &&
           skillGaps().heatmap()[0]["competenceLevel"] == 40;
  }));
  // Pending events are run first, so a late message would have had its chance to appear before its
  // absence is checked.
  test::pumpPending();
  EXPECT_FALSE(shell->messenger().isShowing());
}

}  // namespace
}  // namespace quorlen::app
