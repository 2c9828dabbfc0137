/*
 * Checks the functions that turn a health report in JSON into six component cards, incident rows
 * and a one-line list of the components that are not up. Each card case fills in little more than
 * the group its card reads and looks at that card by its position. Statuses are upper-cased before
 * they are shown or compared. A missing status is not treated alike everywhere: the database and
 * cache then count as down, storage and AI as up, and the list of components follows the same
 * rule.
 */
#include "app/console/health_report.h"

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

using nlohmann::json;
namespace health = health_report;

// The expected shades are written out here instead of being taken from the tested code, so a
// changed colour fails the tests.
constexpr ui::Color kUp{0xFF4CAF50};
constexpr ui::Color kDown{0xFFF44336};
constexpr ui::Color kAmber{0xFFFFC107};

// One status can have different colours on different cards: DEGRADED is red for the database but
// amber for the cache, and DOWN is amber for AI.
TEST(HealthReport, ComponentCardsReadTheReportWithItsFallbacks) {
  struct Case {
    const char* name;
    json report;
    // Position in the returned list: 0 database, 1 cache, 2 process, 3 storage, 4 AI, 5 alerts.
    // The order is therefore part of what the cases fix.
    int card;
    std::string status;
    ui::Color color;
    // Parts without a useful value are left out: for the cache, a latency of 0, 0 keys and "N/A"
    // memory vanish along with their separators. Uptime is seconds divided by 60 with one decimal,
    // so 90 gives 1.5. An empty channel list stays empty; only an absent one gets the default
    // channels.
    std::string detail;
  } cases[] = {
      {"no report: database down", json(), 0, "DOWN", kDown, "Conexão ativa e replica set operacional"},
      {"older key, lower case, latency",
       {{"checks", {{"mongodb", {{"status", "up"}, {"latencyMs", 4}}}}}},
       0,
       "UP",
       kUp,
       "Conexão ativa e replica set operacional (4 ms)"},
      {"a degraded database is red",
       {{"checks", {{"database", {{"status", "degraded"}}}}}},
       0,
       "DEGRADED",
       kDown,
       "Conexão ativa e replica set operacional"},
      {"cache zeros and N/A leave only the provider",
       {{"checks", {{"cache", {{"status", "UP"}, {"latencyMs", 0}, {"activeKeys", 0}, {"usedMemory", "N/A"}}}}}},
       1,
       "UP",
       kUp,
       "Provedor: Redis Cache"},
      {"every cache part",
       {{"checks",
         {{"redis",
           {{"status", "degraded"},
            {"provider", "Upstash"},
            {"latencyMs", 3},
            {"hitRate", "97%"},
            {"activeKeys", 12},
            {"usedMemory", "1.2M"}}}}}},
       1,
       "DEGRADED",
       kAmber,
       "Provedor: Upstash • Latência: 3 ms • Hit Rate: 97% • 12 chaves • Memória: 1.2M"},
      {"uptime of 90 s in minutes",
       {{"checks", {{"system", {{"uptimeSeconds", 90}, {"memoryUsageMB", 312}}}}}},
       2,
       "ONLINE",
       ui::Color(0xFF2196F3),
       "Uptime: 1.5 min | Memória Usada: 312 MB"},
      {"top-level uptime and heap",
       {{"uptime", 600}, {"memory", {{"heapUsed", "88.1"}}}},
       2,
       "ONLINE",
       ui::Color(0xFF2196F3),
       "Uptime: 10.0 min | Memória Usada: 88.1 MB"},
      {"nothing known of the process", json::object(), 2, "ONLINE", ui::Color(0xFF2196F3),
       "Uptime: 0.0 min | Memória Usada: N/A MB"},
      {"storage without status is up", json::object(), 3, "UP", kUp, "Provedor ativo: CLOUDINARY / S3 / R2"},
      {"AI down is amber",
       {{"checks", {{"ai", {{"status", "down"}, {"provider", "X"}}}}}},
       4,
       "DOWN",
       kAmber,
       "Modelo: X"},
      {"no channel list", json::object(), 5, "ATIVO", ui::Color(0xFF9C27B0),
       "Canais ativos: Console, Webhook | Telemetria RUM ativa"},
      {"an empty channel list",
       {{"checks", {{"alerts", {{"channels", json::array()}}}}}},
       5,
       "ATIVO",
       ui::Color(0xFF9C27B0),
       "Canais ativos:  | Telemetria RUM ativa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cards = health::componentCards(c.report);
    // This must stop the test, because the checks below index the list up to position 5.
    ASSERT_EQ(cards.size(), 6u);
    EXPECT_EQ(cards[c.card].status, c.status);
    EXPECT_EQ(cards[c.card].color, c.color);
    EXPECT_EQ(cards[c.card].detail, c.detail);
  }
}

// A resolved incident is green whatever its severity, as the P0 row shows, and RECOVERY is green
// without the flag. A missing severity becomes P1, which shares its orange with P2. The time keeps
// the first 19 characters with the T turned into a space, so the fraction and the Z are cut and no
// time zone is applied; a 13-character timestamp is kept whole.
TEST(HealthReport, IncidentRowsTakeTheirColourFromSeverityAndResolution) {
  const ui::Color orange{0xFFFF9800};
  struct Case {
    const char* name;
    json incident;
    std::string severity;
    ui::Color color;
    std::string time;
  } cases[] = {
      {"critical in lower case",
       {{"severity", "critical"}, {"timestamp", "2025-03-04T17:05:09.123Z"}},
       "CRITICAL",
       kDown,
       "2025-03-04 17:05:09"},
      {"no severity", json::object(), "P1", orange, ""},
      {"a resolved P0", {{"severity", "P0"}, {"resolved", true}}, "P0", kUp, ""},
      {"a recovery", {{"severity", "recovery"}}, "RECOVERY", kUp, ""},
      {"a short timestamp stays whole",
       {{"severity", "P2"}, {"timestamp", "2025-03-04T17"}},
       "P2",
       orange,
       "2025-03-04 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    health::IncidentRow row = health::incidentRow(c.incident);
    EXPECT_EQ(row.severity, c.severity);
    EXPECT_EQ(row.color, c.color);
    EXPECT_EQ(row.time, c.time);
  }
  // An incident without fields still gets a component and a message, so its row is not blank.
  health::IncidentRow bare = health::incidentRow(json::object());
  EXPECT_EQ(bare.component, "Serviço");
  EXPECT_EQ(bare.message, "Evento registrado");
}

TEST(HealthReport, SelfDiagnosisNamesEveryComponentThatIsNotUp) {
  // The lower-case "up" of the cache is deliberate input: the comparison must ignore case for the
  // result to be empty, which is how "everything is up" is reported.
  const json allUp = {{"checks",
                       {{"database", {{"status", "UP"}}},
                        {"cache", {{"status", "up"}}},
                        {"storage", {{"status", "UP"}}},
                        {"ai", {{"status", "UP"}}}}}};
  EXPECT_EQ(health::componentsNotUp(allUp), "");
  // Working on a copy keeps the other three components up, so the expected text holds a single
  // entry without a separator.
  json cacheDown = allUp;
  cacheDown["checks"]["cache"]["status"] = "DOWN";
  EXPECT_EQ(health::componentsNotUp(cacheDown), "Cache & Sessões (Redis): DOWN");
  // Without a report the database and cache count as down.
  EXPECT_EQ(health::componentsNotUp(json::object()),
            "Banco de Dados Principal (MongoDB): DOWN; Cache & Sessões (Redis): DOWN");
}

}  // namespace
}  // namespace quorlen::app
