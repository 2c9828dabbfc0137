/*
 * Checks the static helpers that turn a company's JSON record into the texts and colours of a
 * usage card, and the typed texts of a limits form into numbers. No widget is built and no state
 * passes between cases. Most rows supply a single group of the record, so the other figures show
 * their fallbacks: 15 seats, 100000 tokens and zero use. The form is prefilled with the same 15
 * and 100000, so a change to either default has to reach both classes.
 */
#include <gtest/gtest.h>

#include "app/console/company_limits_dialog.h"
#include "app/console/company_usage_card.h"

namespace quorlen::app {
namespace {

using nlohmann::json;

TEST(CompanyUsageFigures, CardsShowTheReplyWithTheirFallbacks) {
  const ui::Color red{0xFFFF5252}, orange{0xFFFFAB40}, cyan{0xFF00E5FF}, b2b{0xFF673AB7};
  struct Case {
    const char* name;
    json company;
    std::string learners;
    std::string tokens;
    ui::Color tokensColor;
  } cases[] = {
      {"unlimited seats", {{"usageLimits", {{"maxSeats", -1}}}}, "0 (0 ativos) / Ilimitado", "0 / 100000 (0%)", cyan},
      {"absent limits: 15 seats, 100000 tokens",
       {{"consumption", {{"currentUsers", 7}, {"activeLearners30d", 3}}}},
       "7 (3 ativos) / 15",
       "0 / 100000 (0%)",
       cyan},
      {"-1 tokens stay -1",
       {{"usageLimits", {{"maxAiTokens", -1}, {"maxSeats", 40}}}},
       "0 (0 ativos) / 40",
       "0 / -1 (0%)",
       cyan},
      {"89.6 % rounds to 90 but stays orange",
       {{"consumption", {{"aiTokensUsed", 89600}, {"aiTokensPercent", 89.6}}}},
       "0 (0 ativos) / 15",
       "89600 / 100000 (90%)",
       orange},
      {"90 % is red", {{"consumption", {{"aiTokensPercent", 90}}}}, "0 (0 ativos) / 15", "0 / 100000 (90%)", red},
      {"69.9 % is cyan", {{"consumption", {{"aiTokensPercent", 69.9}}}}, "0 (0 ativos) / 15", "0 / 100000 (70%)", cyan},
      {"used tokens from the limits",
       {{"usageLimits", {{"aiTokensUsed", 1234}, {"maxAiTokens", 5000}}}},
       "0 (0 ativos) / 15",
       "1234 / 5000 (0%)",
       cyan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompanyUsageCard::Figures f = CompanyUsageCard::figuresOf(c.company);
    EXPECT_EQ(f.learners, c.learners);
    EXPECT_EQ(f.tokens, c.tokens);
    EXPECT_EQ(f.tokensColor, c.tokensColor);
  }

  // The colour lookup is case-sensitive while the text is passed through: "SOCIAL" is shown as
  // sent but gets the fallback colour, and lower-case "social" gets its own.
  CompanyUsageCard::Figures social = CompanyUsageCard::figuresOf(
      {{"appName", "Acme"}, {"businessModel", "SOCIAL"}, {"company_id", "c1"}, {"subscription", {{"planId", "pro"}}}});
  EXPECT_EQ(social.model, "SOCIAL");
  EXPECT_EQ(social.modelColor, b2b);
  EXPECT_EQ(social.idLine, "ID: c1 | Plano: pro");
  EXPECT_TRUE(social.hasId);
  EXPECT_EQ(CompanyUsageCard::figuresOf({{"businessModel", "social"}}).modelColor, ui::Color(0xFFFF0050));
  EXPECT_EQ(CompanyUsageCard::figuresOf({{"businessModel", "niche"}}).modelColor, ui::Color(0xFFFFD700));

  // hasId lets a caller tell a missing id from a present one without comparing idLine with its
  // dash.
  CompanyUsageCard::Figures bare = CompanyUsageCard::figuresOf(json::object());
  EXPECT_EQ(bare.title, "Empresa Sem Nome");
  EXPECT_EQ(bare.model, "B2B");
  EXPECT_EQ(bare.idLine, "ID: — | Plano: Padrão");
  EXPECT_FALSE(bare.hasId);
  EXPECT_EQ(bare.watch, "0 min");
}

// Blanks around the number are trimmed, but the rest must be a whole number: "1O0" holds a letter
// O and is refused, not read as 1. The 20-digit text exceeds a 64-bit integer and gives no value
// instead of a clamped one.
TEST(CompanyUsageFigures, LimitsMustBeWholeNumbersOfMinusOneOrMore) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"10", 10},
               {"-1", -1},
               {" 30 ", 30},
               {"0", 0},
               {"", std::nullopt},
               {"1O0", std::nullopt},
               {"-2", std::nullopt},
               {"2.5", std::nullopt},
               {"abc", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompanyLimitsDialog::parseLimit(c.text), c.value);
  }
  using Texts = std::array<std::string, 3>;
  // The three texts are seats, storage and tokens, in that order. Storage has no default, so it
  // starts empty.
  EXPECT_EQ(CompanyLimitsDialog::prefill(json::object()), (Texts{"15", "", "100000"}));
  EXPECT_EQ(
      CompanyLimitsDialog::prefill({{"usageLimits", {{"maxSeats", -1}, {"maxStorageGB", 20}, {"maxAiTokens", 5}}}}),
      (Texts{"-1", "20", "5"}));
  EXPECT_EQ(CompanyLimitsDialog::titleOf(json::object()), "Editar Limites - Empresa Sem Nome");
  EXPECT_EQ(CompanyLimitsDialog::titleOf({{"appName", "Acme"}}), "Editar Limites - Acme");
}

}  // namespace
}  // namespace quorlen::app
