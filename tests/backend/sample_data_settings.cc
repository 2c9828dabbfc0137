/*
 * Answers the reminder-rule, overdue-training and audit-trail routes from memory. One shared
 * object holds the rules and overdue lists per company, while audit records live in the backend's
 * TenantSettingsStore. Each handler first runs the same check, which turns the bearer token and
 * "companyId" into an account and a company or into a refusal to send back. Saving rules and
 * sending a reminder write to the audit store, and the three audit routes read from it, so such a
 * change shows up in the next audit page, export or verification for that company.
 */
#include "tests/backend/sample_data_settings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/backend/tenant_settings_store.h"

namespace quorlen::test {
namespace settings_demo {
namespace {

using Json = nlohmann::ordered_json;

struct SettingsCaller {
  std::string email;
  // One of "user", "manager" or "admin"; judge() turns "user" away and lets only "admin" name
  // another company.
  std::string role;
  std::string company;
};

// The demo accounts of the session sample data: id → e-mail, role, company.
std::optional<SettingsCaller> settingsAccount(const std::string& id) {
  // Built once, on the first call, and only read afterwards. Lookups hand out copies, so a caller
  // may change its SettingsCaller freely.
  static const std::map<std::string, SettingsCaller> accounts = {
      {"social-user", {"ana@quorlen.demo", "user", "default"}},
      {"social-mgr", {"marcos@quorlen.demo", "manager", "default"}},
      {"social-adm", {"admin@quorlen.demo", "admin", "default"}},
      {"b2b-user", {"bruno@acme.demo", "user", "company-acme"}},
      {"b2b-mgr", {"carla@acme.demo", "manager", "company-acme"}},
      {"b2b-adm", {"diego@acme.demo", "admin", "company-acme"}},
      {"niche-user", {"nina@chefclub.demo", "user", "company-chef"}},
      {"niche-mgr", {"otavio@chefclub.demo", "manager", "company-chef"}},
      {"niche-adm", {"paula@chefclub.demo", "admin", "company-chef"}},
  };
  auto found = accounts.find(id);
  if (found == accounts.end()) return std::nullopt;
  return found->second;
}

// Quotes a cell only when it holds a comma, a quote or a line break; other text, the empty one
// included, passes unchanged. Inner quotes are doubled, so a,"b" becomes "a,""b""" and still reads
// back as one cell.
std::string settingsCsvCell(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

class SettingsDemo {
 public:
  explicit SettingsDemo(TestBackend& backend) : backend_(backend) {
    rules_["company-acme"] = Json{{"company_id", "company-acme"},
                                  {"enableWhatsAppReminders", false},
                                  {"reminderIntervals", {7, 3, 1}},
                                  {"escalateToManagerOnOverdue", true}};
    rules_["company-chef"] = Json{{"company_id", "company-chef"},
                                  {"enableWhatsAppReminders", true},
                                  {"reminderIntervals", {1}},
                                  {"escalateToManagerOnOverdue", false}};
    // Only Acme gets a list here. For another company operator[] creates an empty one on first
    // use, so the overdue route answers [] and a manual reminder 404. Julia's blank full name
    // leaves only the username to show for her.
    overdue_["company-acme"] = {
        overdueEntry("u-bruno", "bruno", "Bruno Alves", "Vendas", "v-nr10", "NR-10: Segurança em Eletricidade", 4),
        overdueEntry("u-julia", "julia", "", "Operações", "v-lgpd", "LGPD na Prática", 1),
        overdueEntry("u-eva", "eva", "Évora Lins", "RH", "v-nr35", "NR-35: Trabalho em Altura", 12),
        // A training removed since: the report names no video to remind of.
        overdueEntry("u-bruno", "bruno", "Bruno Alves", "Vendas", "", "Treinamento removido", 30)};
  }

  // Each registered handler holds its own copy of self, which keeps the demo alive after the
  // installing function has returned. The route helper itself captures by reference and must not
  // outlive this call.
  void install(TestBackend& backend, const std::shared_ptr<SettingsDemo>& self) {
    auto route = [&](const char* method, const char* path, Reply (SettingsDemo::*handler)(const RecordedRequest&)) {
      backend.onHandler(method, path, [self, handler](const RecordedRequest& request) {
        // One lock covers the whole handler, because even the reading routes may insert a company
        // into the maps. The mutex is not recursive, so a handler and its helpers must not lock it
        // again.
        std::lock_guard lock(self->mutex_);
        return ((*self).*handler)(request);
      });
    };
    route("GET", "/api/nudges/config", &SettingsDemo::getRules);
    route("POST", "/api/nudges/config", &SettingsDemo::saveRules);
    route("GET", "/api/nudges/overdue", &SettingsDemo::getOverdue);
    route("POST", "/api/nudges/manual-nudge", &SettingsDemo::manualNudge);
    route("GET", "/api/audit-logs", &SettingsDemo::auditPage);
    route("GET", "/api/audit-logs/export", &SettingsDemo::auditExport);
    route("GET", "/api/audit-logs/verify", &SettingsDemo::auditVerify);
  }

 private:
  static Json overdueEntry(const char* userId, const char* username, const char* fullName, const char* department,
                           const char* videoId, const char* title, int days) {
    return Json{{"user", {{"_id", userId}, {"username", username}, {"fullName", fullName}, {"department", department}}},
                {"video", {{"_id", videoId}, {"title", title}}},
                {"daysOverdue", days}};
  }

  // The text after the prefix is the account id: "Bearer demo-token-b2b-mgr" finds "b2b-mgr". A
  // missing header, another scheme or an unknown id gives nullopt, which judge() answers with 401.
  std::optional<SettingsCaller> caller(const RecordedRequest& request) const {
    const std::string header = request.header("Authorization").value_or("");
    const std::string prefix = "Bearer demo-token-";
    if (!header.starts_with(prefix)) return std::nullopt;
    return settingsAccount(header.substr(prefix.size()));
  }

  // The caller's company for a console call, or the refusal.
  std::optional<Reply> judge(const RecordedRequest& request, SettingsCaller& who, std::string& company) const {
    // An empty result means the call may go on; only then may the handler use who and company,
    // which are filled in along the way. The token is checked before the role, so an unknown
    // caller gets 401 and a known learner 403.
    auto found = caller(request);
    if (!found) return Reply::json(401, Json{{"error", "Não autenticado"}});
    if (found->role != "manager" && found->role != "admin") return Reply::json(403, Json{{"error", "Acesso negado"}});
    who = *found;
    company = who.company;
    const std::string asked = request.queryValue("companyId").value_or("");
    if (!asked.empty()) {
      // A manager may name their own company but no other: Carla asking for "company-chef" gets
      // 403. An admin's choice is taken as given, without a check that the company exists. An
      // empty "companyId" counts as absent.
      if (who.role != "admin" && asked != who.company) return Reply::json(403, Json{{"error", "Acesso negado"}});
      company = asked;
    }
    return std::nullopt;
  }

  // A company seen for the first time gets default rules with reminders at 3 and 1 days, and these
  // are stored. The result is a copy, so changing it leaves the stored rules as they were.
  Json rulesOf(const std::string& company) {
    auto found = rules_.find(company);
    if (found == rules_.end()) {
      found = rules_
                  .emplace(company, Json{{"company_id", company},
                                         {"enableWhatsAppReminders", false},
                                         {"reminderIntervals", {3, 1}},
                                         {"escalateToManagerOnOverdue", true}})
                  .first;
    }
    return found->second;
  }

  Reply getRules(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    return Reply::json(200, rulesOf(company));
  }

  Reply saveRules(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    // With exceptions switched off, malformed JSON yields a discarded value. That is not an object
    // either, so both cases end in the same 400.
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply::json(400, Json{{"error", "Corpo inválido"}});
    // Changes are gathered in a copy and stored only after the last check, so a refused body
    // changes nothing. Keys missing from the body keep their stored values, and a "company_id" in
    // the body has no effect.
    Json rules = rulesOf(company);
    for (const char* flag : {"enableWhatsAppReminders", "escalateToManagerOnOverdue"}) {
      if (!body.contains(flag)) continue;
      if (!body[flag].is_boolean()) return Reply::json(400, Json{{"error", std::string(flag) + " inválido"}});
      rules[flag] = body[flag];
    }
    if (body.contains("reminderIntervals")) {
      const Json& days = body["reminderIntervals"];
      // The array test must come first, since the elements are checked one by one. [7, 2.5] is
      // refused for its fraction; an empty array passes and leaves no intervals.
      if (!days.is_array() ||
          !std::all_of(days.begin(), days.end(), [](const Json& d) { return d.is_number_integer(); })) {
        return Reply::json(400, Json{{"error", "Intervalos inválidos"}});
      }
      rules["reminderIntervals"] = days;
    }
    rules_[company] = rules;
    // The record gets the body as posted, not the merged rules, so it shows what the caller sent.
    TenantSettingsStore::of(backend_)->record("UPDATE_NUDGE_CONFIG", who.email, who.role, company, body,
                                              Json::object());
    return Reply::json(200, rules);
  }

  Reply getOverdue(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    Json list = Json::array();
    // Starting from Json::array() makes a company without entries answer [] and not null.
    for (const Json& item : overdue_[company]) list.push_back(item);
    return Reply::json(200, list);
  }

  Reply manualNudge(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    Json body = Json::parse(request.body, nullptr, false);
    // is_object() has to be tested first because value() throws on anything but an object. A
    // missing or non-string id becomes empty text, here and for the video below.
    const std::string user =
        body.is_object() && body.value("userId", Json()).is_string() ? body["userId"].get<std::string>() : "";
    const std::string video =
        body.is_object() && body.value("videoId", Json()).is_string() ? body["videoId"].get<std::string>() : "";
    // Both ids must match one entry of the judged company: "u-bruno" with "v-nr10" succeeds for
    // Acme and gives 404 for Chef Club. The entry stays in the list, so the same reminder can be
    // sent again.
    for (const Json& item : overdue_[company]) {
      if (item["user"]["_id"] == user && item["video"]["_id"] == video) {
        TenantSettingsStore::of(backend_)->record("MANUAL_NUDGE", who.email, who.role, company,
                                                  Json{{"userId", user}, {"videoId", video}},
                                                  Json{{"resourceType", "User"}, {"resourceId", user}});
        return Reply::json(200, Json{{"message", "Lembrete enviado"}});
      }
    }
    return Reply::json(404, Json{{"error", "Treinamento atrasado não encontrado"}});
  }

  // The company's records, newest first, filtered.
  std::vector<Json> matching(const RecordedRequest& request, const std::string& company) const {
    const std::string action = request.queryValue("action").value_or("");
    const std::string actor = request.queryValue("actorEmail").value_or("");
    std::vector<Json> found;
    const std::vector<Json> trail = TenantSettingsStore::of(backend_)->trail(company);
    // Walking the trail backwards puts the newest first, which relies on the store keeping records
    // in the order they were added.
    for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
      // The action must match exactly. Reading it through the const operator[] requires the key to
      // be present in every record.
      if (!action.empty() && (*it)["action"] != action) continue;
      if (!actor.empty()) {
        const std::string email = it->value("actorEmail", "");
        const std::string ip = it->value("ipAddress", "");
        if (email.find(actor) == std::string::npos && ip.find(actor) == std::string::npos) continue;
      }
      found.push_back(*it);
    }
    return found;
  }

  Reply auditPage(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    // A missing, non-numeric or out-of-range value makes stoll throw and gives the fallback, while
    // zero and negative numbers are raised to 1. That keeps the division by limit below from
    // dividing by zero.
    auto number = [&](const char* name, std::int64_t fallback) {
      try {
        return std::max<std::int64_t>(1, std::stoll(request.queryValue(name).value_or("")));
      } catch (const std::exception&) {
        return fallback;
      }
    };
    const std::int64_t page = number("page", 1);
    const std::int64_t limit = number("limit", 15);
    const std::vector<Json> found = matching(request, company);
    const auto total = static_cast<std::int64_t>(found.size());
    Json logs = Json::array();
    // With 17 records and a limit of 15, page 2 covers indexes 15 and 16, and (17 + 14) / 15 gives
    // 2 pages. Page 3 would start at 30, past the end, so its list is empty. No records at all
    // still count as one page.
    for (std::int64_t i = (page - 1) * limit; i < std::min(total, page * limit); ++i) logs.push_back(found[i]);
    return Reply::json(200, Json{{"logs", logs},
                                 {"total", total},
                                 {"page", page},
                                 {"totalPages", std::max<std::int64_t>(1, (total + limit - 1) / limit)}});
  }

  Reply auditExport(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    std::string csv = "timestamp,action,actorEmail,actorRole,ipAddress,company_id,resource,hash\n";
    // The export takes the same filters as the page route but ignores "page" and "limit", so it
    // holds every matching record.
    for (const Json& entry : matching(request, company)) {
      const Json target = entry.value("targetResource", Json::object());
      // The cells must stay in the order of the header row above. A record without an actor is
      // written as "system", and the resource column falls back from the name to the id, then to
      // empty text.
      csv += settingsCsvCell(entry.value("timestamp", "")) + "," + settingsCsvCell(entry.value("action", "")) + "," +
             settingsCsvCell(entry.value("actorEmail", "system")) + "," +
             settingsCsvCell(entry.value("actorRole", "system")) + "," + settingsCsvCell(entry.value("ipAddress", "")) +
             "," + settingsCsvCell(entry.value("company_id", "")) + "," +
             settingsCsvCell(target.value("resourceName", target.value("resourceId", ""))) + "," +
             settingsCsvCell(entry.value("hash", "")) + "\n";
    }
    return Reply::text(200, csv, "text/csv; charset=utf-8");
  }

  Reply auditVerify(const RecordedRequest& request) {
    SettingsCaller who;
    std::string company;
    if (auto refused = judge(request, who, company)) return *refused;
    return Reply::json(200, TenantSettingsStore::of(backend_)->verify(company));
  }

  TestBackend& backend_;
  // Guards the two maps below; it is taken in the handler wrapper of install().
  std::mutex mutex_;
  std::map<std::string, Json> rules_;
  std::map<std::string, std::vector<Json>> overdue_;
};

}  // namespace
}  // namespace settings_demo

void installSettingsSampleData(TestBackend& backend) {
  // The demo keeps a reference to the backend, so the backend must outlive the handlers that share
  // it.
  auto demo = std::make_shared<settings_demo::SettingsDemo>(backend);
  demo->install(backend, demo);
}

}  // namespace quorlen::test
