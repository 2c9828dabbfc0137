/*
 * Builds employee rows and plan cards directly, with no console or backend around them, and reads
 * back what they drew. The helpers walk the GTK widget tree and collect label texts and
 * progress-bar fractions, so most checks compare what is on the widget and not its inner state. A
 * plan card gets its answer from a loader coroutine that the test supplies and that notes the ids
 * it was asked for. Because that answer arrives through the main loop, a test pumps the loop until
 * the card stops loading before it looks at the result.
 */
#include "app/console/employee_row.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include "app/console/collaborator_pdi_card.h"
#include "platform/async/clock.h"
#include "platform/async/fake_clock.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using RowJson = nlohmann::json;

// Depth-first, a parent before its children. A button is a container too, so its caption is found
// as the label inside it. Visibility is not checked: a hidden label still counts as shown.
void collectRowTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectRowTexts(*child, out);
  }
}

std::vector<std::string> rowTexts(Gtk::Widget& widget) {
  std::vector<std::string> out;
  collectRowTexts(widget, out);
  return out;
}

// Matches whole labels: "0%" is not found in a label that reads "100%".
bool rowShows(Gtk::Widget& widget, const std::string& text) {
  const auto all = rowTexts(widget);
  return std::find(all.begin(), all.end(), text) != all.end();
}

// The walk is a std::function so that the lambda can call itself by name. Fractions come in tree
// order, which lets the tests compare them by index.
std::vector<double> barFractions(Gtk::Widget& widget) {
  std::vector<double> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* bar = dynamic_cast<Gtk::ProgressBar*>(&w)) out.push_back(bar->get_fraction());
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) walk(*child);
    }
  };
  walk(widget);
  return out;
}

const AppLocalizations& portuguese() { return lookupAppLocalizations(Locale("pt")); }

TEST(EmployeeRowTest, BadgesStatusesDatesAndBarsOfTrainingEntries) {
  // Puts local time three hours behind UTC, so that 14:07Z has to read 11:07. tzset makes the C
  // library take up the new value.
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  struct Case {
    const char* name;
    std::vector<RowJson> entries;
    std::vector<std::string> texts;
    std::vector<double> bars;
  };
  // An entry counts as done by its flag or from a rate of 0.95: 0.949 does not, and reads 94%
  // because the percentage is cut, not rounded. A false flag overrules the rate, so 1.0 still
  // gives "0 / 2". A rate of 1.3 reads 130% while its bar stops at 1.0. An unreadable date is
  // shown as it came, a missing one as "--", and a title falls back to the video id, then to
  // "Vídeo".
  const std::vector<Case> cases = {
      {"two of three",
       {{{"isFullyCompleted", true}}, {{"completionRate", 0.95}}, {{"completionRate", 0.949}}},
       {"2 / 3 Concluídos", "COMPLETO", "94%"},
       {0, 0.95, 0.949}},
      {"all three",
       {{{"isFullyCompleted", true}}, {{"isFullyCompleted", true}}, {{"isFullyCompleted", true}}},
       {"3 / 3 Concluídos"},
       {0, 0, 0}},
      {"false flag at 1.0 and a rate past full",
       {{{"isFullyCompleted", false}, {"completionRate", 1.0}}, {{"isFullyCompleted", false}, {"completionRate", 1.3}}},
       {"0 / 2 Concluídos", "100%", "130%"},
       {1.0, 1.0}},
      {"durations and dates",
       {{{"watchDuration", 59.9}, {"lastWatched", "2024-03-05T14:07:00Z"}, {"videoTitle", "Aula"}},
        {{"lastWatched", "ontem"}, {"videoId", "v-2"}},
        {}},
       {"59s", "05/03 11:07", "ontem", "0s", "--", "Aula", "v-2", "Vídeo", "0%"},
       {0, 0, 0}},
      {"no entries", {}, {"Sem atividades", "Nenhum treinamento iniciado ainda."}, {}},
  };
  // The username starts with a letter of two UTF-8 bytes, so upper-casing a single byte would not
  // give "É". It also differs from the full name's initial, which shows that the username is
  // preferred.
  const RowJson employee = {{"_id", "42"}, {"fullName", "Ana"}, {"username", "élio"}, {"email", "a@b.co"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row takes pointers into the case's entries, so the cases have to outlive it.
    std::vector<const RowJson*> entries;
    for (const RowJson& e : c.entries) entries.push_back(&e);
    EmployeeRow row(employee, entries, true, true, portuguese(), {});
    for (const std::string& text : c.texts) EXPECT_TRUE(rowShows(row, text)) << text;
    std::vector<double> bars = barFractions(row);
    // The plan card's profile has no skills: every bar is an entry's.
    EXPECT_EQ(bars.size(), c.bars.size());
    // The second bound keeps a wrong number of bars a plain failure above, with no read past the
    // end here.
    for (std::size_t i = 0; i < bars.size() && i < c.bars.size(); ++i) EXPECT_DOUBLE_EQ(bars[i], c.bars[i]);
    EXPECT_TRUE(rowShows(row, "É")) << "the avatar's letter is the username's first, upper-cased";
  }
  EXPECT_EQ(EmployeeRow::formatDate(RowJson()), "--");
}

TEST(EmployeeRowTest, TrainingOffHidesBadgeArrowAndExpansionAndAvatarsNeverFail) {
  const RowJson entry = {{"completionRate", 1.0}};
  std::vector<const RowJson*> entries{&entry};
  // A person without a username, one without any name and one without any field: building each row
  // must not throw.
  const std::vector<RowJson> people = {
      {{"_id", "1"}, {"fullName", "Ana"}, {"role", "manager"}}, {{"_id", "2"}, {"role", "admin"}}, RowJson::object()};
  for (const RowJson& person : people) {
    SCOPED_TRACE(person.dump());
    // The fourth argument stays true as in the test above and only the third goes false, so the
    // missing toggle, badge and progress heading come from the third alone.
    EmployeeRow row(person, entries, false, true, portuguese(), {});
    EXPECT_EQ(row.toggle(), nullptr);
    EXPECT_FALSE(rowShows(row, "1 / 1 Concluídos"));
    EXPECT_FALSE(rowShows(row, "Progresso de Treinamento:"));
  }
  // A manager goes back to user; an admin or a person without a role becomes manager.
  EXPECT_EQ(EmployeeRow::nextRole(people[0]), "user");
  EXPECT_EQ(EmployeeRow::nextRole(people[1]), "manager");
  EXPECT_EQ(EmployeeRow::nextRole(people[2]), "manager");
  EmployeeRow admin(people[1], {}, false, false, portuguese(), {});
  EXPECT_TRUE(rowShows(admin, "ADMIN"));
}

// The loader keeps its own copy of the outcome but refers to `asked`, which must therefore outlive
// the card. The tests declare it before the card, so it is destroyed after it.
CollaboratorPdiCard::Loader answering(CollaboratorPdiCard::Outcome outcome, std::vector<std::string>& asked) {
  return [outcome, &asked](std::string id) -> async::Task<CollaboratorPdiCard::Outcome> {
    asked.push_back(id);
    co_return outcome;
  };
}

TEST(CollaboratorPdiCardTest, PlanNoPlanAndFailureAreTold) {
  using Kind = CollaboratorPdiCard::Outcome::Kind;
  // The second track is an empty object and has to appear under the fallback title "Trilha".
  const RowJson plan = {{"summary", "Bom perfil"},
                        {"recommendations", {"Fazer curso"}},
                        {"recommendedTracks", {{{"title", "Vendas 2"}, {"description", ""}}, RowJson::object()}}};
  struct Case {
    const char* name;
    CollaboratorPdiCard::Outcome outcome;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // The hidden texts keep the outcomes apart: a failure must not read as "no plan", and "no plan"
  // must not offer a retry.
  const std::vector<Case> cases = {
      {"a plan",
       {Kind::Plan, plan, ""},
       {"Bom perfil", "• Fazer curso", "Trilhas Sugeridas:", "Vendas 2", "Trilha"},
       {"Sem sugestões de PDI disponíveis."}},
      {"a plan without tracks",
       {Kind::Plan, {{"recommendedTracks", RowJson::array()}}, ""},
       {"Nenhum resumo disponível.", "Ações Recomendadas:"},
       {"Trilhas Sugeridas:"}},
      {"no plan", {Kind::NoPlan, nullptr, ""}, {"Sem sugestões de PDI disponíveis."}, {"Tentar Novamente"}},
      {"a failure",
       {Kind::Failed, nullptr, "HTTP 500"},
       {"Erro ao carregar PDI: HTTP 500", "Tentar Novamente"},
       {"Sem sugestões de PDI disponíveis."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    CollaboratorPdiCard card("a/b", RowJson::array(), nullptr, nullptr, answering(c.outcome, asked));
    ASSERT_TRUE(test::pumpUntil([&] { return !card.isLoading(); }));
    // The loader gets the id as it is; the slash is not encoded at this level.
    EXPECT_EQ(asked, std::vector<std::string>{"a/b"});
    for (const std::string& text : c.shown) EXPECT_TRUE(rowShows(card, text)) << text;
    for (const std::string& text : c.hidden) EXPECT_FALSE(rowShows(card, text)) << text;
    card.reload();
    ASSERT_TRUE(test::pumpUntil([&] { return !card.isLoading(); }));
    EXPECT_EQ(asked.size(), 2u) << "a reload asks again";
  }

  // An empty id asks nothing and has no plan.
  std::vector<std::string> asked;
  // The loader would answer with a real plan, so the "no plan" text shows that the card decided
  // without it.
  CollaboratorPdiCard empty("", RowJson::array(), nullptr, nullptr, answering({Kind::Plan, plan, ""}, asked));
  ASSERT_TRUE(test::pumpUntil([&] { return !empty.isLoading(); }));
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(rowShows(empty, "Sem sugestões de PDI disponíveis."));
}

TEST(CollaboratorPdiCardTest, ScoresAreColouredAndBarsClamped) {
  // Three bands: below 50, 50 to 79, and 80 upwards. The four scores sit on both sides of the two
  // edges.
  EXPECT_STREQ(CollaboratorPdiCard::scoreColour(49), "#E57373");
  EXPECT_STREQ(CollaboratorPdiCard::scoreColour(50), "#FFB74D");
  EXPECT_STREQ(CollaboratorPdiCard::scoreColour(79), "#FFB74D");
  EXPECT_STREQ(CollaboratorPdiCard::scoreColour(80), "#81C784");
  std::vector<std::string> asked;
  // A score of 120 keeps its text but fills the bar to 1.0; -5 and a missing score both give an
  // empty bar. A skill without a name is called "Competência".
  const RowJson skills = {
      {{"skillName", "Excel"}, {"competenceScore", 120}}, {{"competenceScore", -5}}, RowJson::object()};
  CollaboratorPdiCard card("1", skills, nullptr, nullptr, answering({}, asked));
  // Nothing is pumped before these checks: the skills are drawn during construction and do not
  // wait for the plan.
  EXPECT_TRUE(rowShows(card, "120%"));
  EXPECT_TRUE(rowShows(card, "Competência"));
  EXPECT_TRUE(rowShows(card, "0%"));
  EXPECT_EQ(barFractions(card), (std::vector<double>{1.0, 0.0, 0.0}));
}

TEST(CollaboratorPdiCardTest, AnAnswerForADestroyedCardIsDropped) {
  async::FakeClock clock;
  std::vector<std::string> asked;
  // Answers only once the fake clock has moved on by a second, which leaves time to destroy the
  // card while its load is pending.
  CollaboratorPdiCard::Loader slow = [&clock, &asked](std::string id) -> async::Task<CollaboratorPdiCard::Outcome> {
    asked.push_back(id);
    co_await async::sleep(std::chrono::milliseconds(1000), clock);
    co_return CollaboratorPdiCard::Outcome{CollaboratorPdiCard::Outcome::Kind::Plan, {{"summary", "late"}}, ""};
  };
  auto card = std::make_unique<CollaboratorPdiCard>("1", RowJson::array(), nullptr, nullptr, slow);
  EXPECT_TRUE(card->isLoading());
  EXPECT_TRUE(rowShows(*card, "Analisando perfil e gerando recomendações via Gemini..."));
  // The card goes while its loader sleeps. Advancing the clock and pumping then resumes the
  // loader, whose answer has no card left to reach.
  card.reset();
  clock.advance(std::chrono::milliseconds(1000));
  test::pumpPending();
  EXPECT_EQ(asked.size(), 1u);

  // A session kept across a rebuilt card is asked once and shown by the new card.
  auto session = std::make_shared<CollaboratorPdiCard::Session>();
  auto first = std::make_unique<CollaboratorPdiCard>("2", RowJson::array(), nullptr, session, slow);
  first.reset();
  CollaboratorPdiCard second("2", RowJson::array(), nullptr, session, slow);
  clock.advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(test::pumpUntil([&] { return !second.isLoading(); }));
  // One request from the first part and one for id "2". A session that did not survive the first
  // card would make it three.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(rowShows(second, "late"));
}

}  // namespace
}  // namespace quorlen::app
