/*
 * Computes badges, rankings and department averages for each request from one constant table of
 * colleagues. The ranking handlers pass the same gates in order: a bearer token, a valid ranking
 * type, then membership of Acme by id prefix; callers from elsewhere get empty results instead of
 * an error. Congratulating checks only that the recipient is another colleague and records
 * nothing. Since no handler changes shared data, there is no lock and no order of calls to
 * respect.
 */
#include "tests/backend/sample_data_gamification.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorlen::test {
namespace gamification_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kBearerPrefix = "Bearer demo-token-";

// The table below fills this by position, so a new field belongs at the end with a default;
// anywhere else it would shift the values of the existing rows.
struct Colleague {
  std::string id;
  std::string username;
  std::string fullName;
  std::optional<std::string> department;
  std::int64_t monthlyXp;
  std::int64_t totalXp;
  // False hides the person from others, but not from themselves.
  bool showInLeaderboard = true;
  std::optional<std::string> profilePicture;
};

// The Acme company: the three demo accounts first, then colleagues who only
// exist in the rankings.
const std::vector<Colleague>& acme() {
  // b2b-hugo has no department, b2b-iris is hidden and has the only picture, and the blank full
  // name of b2b-joao goes out as it stands.
  static const std::vector<Colleague> people = {
      {"b2b-user", "bruno", "Bruno Alves", "Vendas", 180, 950},
      {"b2b-mgr", "carla", "Carla Mendes", "Vendas", 320, 2100},
      {"b2b-adm", "diego", "Diego Rocha", "Tecnologia", 90, 3400},
      {"b2b-eva", "eva", "Eva Martins", "Operações", 410, 1500},
      {"b2b-fabio", "fabio", "Fábio Costa", "Tecnologia", 260, 1800},
      {"b2b-gabi", "gabi", "Gabriela Nunes", "Operações", 150, 700},
      {"b2b-hugo", "hugo", "Hugo Tavares", std::nullopt, 120, 400},
      {"b2b-iris", "iris", "Íris Campos", "Vendas", 60, 1200, false, "https://picsum.photos/seed/iris/200"},
      {"b2b-joao", "joao", "   ", "Tecnologia", 30, 250},
  };
  return people;
}

// Looks at the prefix alone, so an id such as "b2b-x" passes although the table has no such
// person.
bool isAcme(const std::string& id) { return id.rfind("b2b-", 0) == 0; }

// The caller's id from the demo bearer token, or none.
std::optional<std::string> caller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kBearerPrefix, 0) != 0) return std::nullopt;
  std::string id = header->substr(std::string(kBearerPrefix).size());
  // Any non-empty text after the prefix counts as an id; whether it belongs to Acme is decided
  // later by isAcme.
  if (id.empty()) return std::nullopt;
  return id;
}

Reply unauthorized() { return Reply::json(401, Json{{"error", "Não autenticado."}}); }

// True for monthly, false for total, none for a missing or different type.
std::optional<bool> isMonthly(const RecordedRequest& request) {
  auto type = request.queryValue("type");
  if (type == "monthly") return true;
  if (type == "total") return false;
  return std::nullopt;
}

Reply leaderboard(const RecordedRequest& request) {
  auto id = caller(request);
  if (!id) return unauthorized();
  auto monthly = isMonthly(request);
  // Tests whether there is a value, not the value itself: a "total" request holds false and still
  // passes.
  if (!monthly) return Reply::json(400, Json{{"error", "Tipo de ranking inválido."}});
  if (!isAcme(*id)) return Reply::json(200, Json{{"leaderboard", Json::array()}, {"userRank", 0}, {"userXp", 0}});

  // A copy, because sorting reorders it while the table is shared by all requests.
  std::vector<Colleague> ranked = acme();
  auto xp = [&](const Colleague& c) { return *monthly ? c.monthlyXp : c.totalXp; };
  // Highest XP first; equal XP keeps the table's order. By month b2b-user comes fourth with 180,
  // after 410, 320 and 260; by total the same person comes sixth with 950.
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Colleague& a, const Colleague& b) { return xp(a) > xp(b); });
  Json list = Json::array();
  // Both stay 0 when the caller has the Acme prefix but no row in the table.
  std::int64_t rank = 0;
  std::int64_t ownXp = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const Colleague& c = ranked[i];
    if (c.id == *id) {
      rank = static_cast<std::int64_t>(i) + 1;
      ownXp = xp(c);
    }
    Json entry = {{"_id", c.id}, {"monthlyXp", c.monthlyXp}, {"totalXp", c.totalXp}};
    // A hidden person still takes up a place in the ranking, so the positions of the others do not
    // change. Only names and picture are withheld, and callers see their own entry in full.
    if (c.showInLeaderboard || c.id == *id) {
      entry["username"] = c.username;
      entry["fullName"] = c.fullName;
      if (c.profilePicture) entry["profilePicture"] = *c.profilePicture;
    } else {
      entry["username"] = "anonimo";
      entry["fullName"] = "Colaborador Anônimo";
    }
    if (c.department) entry["department"] = *c.department;
    list.push_back(std::move(entry));
  }
  return Reply::json(200, Json{{"leaderboard", std::move(list)}, {"userRank", rank}, {"userXp", ownXp}});
}

Reply departments(const RecordedRequest& request) {
  auto id = caller(request);
  if (!id) return unauthorized();
  auto monthly = isMonthly(request);
  if (!monthly) return Reply::json(400, Json{{"error", "Tipo de ranking inválido."}});
  if (!isAcme(*id)) return Reply::json(200, Json::array());

  struct Sum {
    std::int64_t xp = 0;
    std::int64_t count = 0;
  };
  // Each department once. Kept as optional so that the group without a department can later be
  // written without a name.
  std::vector<std::optional<std::string>> order;
  std::map<std::string, Sum> sums;  // "" for the people without a department
  for (const Colleague& c : acme()) {
    std::string key = c.department.value_or("");
    // Must come before the subscript below, which creates the entry and would make every
    // department look already seen.
    if (!sums.count(key)) order.push_back(c.department);
    Sum& sum = sums[key];
    sum.xp += *monthly ? c.monthlyXp : c.totalXp;
    ++sum.count;
  }
  // Compares the exact averages by cross-multiplying instead of dividing. By month "Operações" has
  // 560 XP for 2 people and "Vendas" 560 for 3: 560 * 3 = 1680 beats 560 * 2 = 1120, so
  // "Operações" comes first. A group exists only once a person is counted, so no count is zero.
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const Sum& x = sums[a.value_or("")];
    const Sum& y = sums[b.value_or("")];
    return x.xp * y.count > y.xp * x.count;
  });
  Json list = Json::array();
  for (const auto& department : order) {
    const Sum& sum = sums[department.value_or("")];
    Json entry = Json::object();
    if (department) entry["department"] = *department;
    // Integer division drops the fraction: 560 / 3 is sent as 186. Two groups may thus show the
    // same average and still be ordered by the exact one.
    entry["averageXp"] = sum.xp / sum.count;
    entry["userCount"] = sum.count;
    list.push_back(std::move(entry));
  }
  return Reply::json(200, list);
}

// "isUnlocked" follows from the presence of a date, so the two cannot disagree; a locked badge has
// no "unlockedAt" key at all.
Json badge(std::string id, std::string name, std::string description, std::string icon, std::string requirementType,
           std::int64_t requirementValue, std::optional<std::string> unlockedAt) {
  Json b = {{"_id", std::move(id)},
            {"name", std::move(name)},
            {"description", std::move(description)},
            {"icon", std::move(icon)},
            {"requirementType", std::move(requirementType)},
            {"requirementValue", requirementValue},
            {"isUnlocked", unlockedAt.has_value()}};
  if (unlockedAt) b["unlockedAt"] = *unlockedAt;
  return b;
}

Reply badges(const RecordedRequest& request) {
  auto id = caller(request);
  if (!id) return unauthorized();
  if (!isAcme(*id)) return Reply::json(200, Json::array());
  bool bruno = *id == "b2b-user";
  // Gives the date to b2b-user only. Other Acme callers get the same list with everything locked.
  auto unlocked = [&](const char* date) { return bruno ? std::optional<std::string>(date) : std::nullopt; };
  Json list = Json::array();
  list.push_back(badge("badge-first-video", "Primeiro Passo", "Assistiu ao primeiro vídeo.", "play_circle",
                       "videos_watched", 1, unlocked("2025-03-05T12:00:00.000Z")));
  list.push_back(badge("badge-streak", "Constância", "Treinou cinco dias seguidos.", "local_fire_department",
                       "streak_days", 5, unlocked("2025-04-10T09:30:00.000Z")));
  list.push_back(badge("badge-mystery", "Explorador", "Encontrou um conteúdo escondido.", "rocket_launch_v2",
                       "videos_watched", 3, unlocked("2025-05-21T15:45:00.000Z")));
  // From here on the empty last argument means no date: these stay locked for every caller.
  list.push_back(
      badge("badge-ten-videos", "Maratonista", "Assistiu a dez vídeos.", "emoji_events", "videos_watched", 10, {}));
  list.push_back(
      badge("badge-quiz", "Mente Afiada", "Acertou cinco questionários.", "psychology", "quizzes_passed", 5, {}));
  list.push_back(badge("badge-xp", "Mil Pontos", "Chegou a 1000 XP.", "star", "xp_total", 1000, {}));
  list.push_back(
      badge("badge-certificate", "Certificado", "Obteve o primeiro certificado.", "verified", "certificates", 1, {}));
  list.push_back(
      badge("badge-social", "Colega Nota 10", "Deu parabéns a três colegas.", "favorite", "congratulations", 3, {}));
  return Reply::json(200, list);
}

Reply congratulate(const RecordedRequest& request) {
  auto id = caller(request);
  if (!id) return unauthorized();
  // With exceptions switched off, a malformed body yields a discarded value that is no object. The
  // recipient then stays empty, matches nobody and ends in the 404.
  Json body = Json::parse(request.body, nullptr, false);
  std::string recipient;
  if (body.is_object() && body.contains("recipientId") && body["recipientId"].is_string()) {
    recipient = body["recipientId"].get<std::string>();
  }
  // The caller must be from Acme, may not name themselves, and the recipient must have a row in
  // the table. Failing any of these gives the same answer.
  bool colleague = isAcme(*id) && recipient != *id &&
                   std::any_of(acme().begin(), acme().end(), [&](const Colleague& c) { return c.id == recipient; });
  if (!colleague) return Reply::json(404, Json{{"error", "Colaborador não encontrado."}});
  return Reply::json(200, Json{{"message", "Parabéns enviados!"}});
}

}  // namespace
}  // namespace gamification_demo

void installGamificationSampleData(TestBackend& backend) {
  using namespace gamification_demo;
  backend.onHandler("GET", "/api/gamification/badges", badges);
  backend.onHandler("GET", "/api/gamification/leaderboard", leaderboard);
  backend.onHandler("GET", "/api/gamification/leaderboard/departments", departments);
  backend.onHandler("POST", "/api/gamification/congratulate", congratulate);
}

}  // namespace quorlen::test
