/*
 * Serves operator reports and tenant usage figures on nine routes of a test backend. The id in the
 * bearer token decides the caller's company and rights, which the handlers check before answering,
 * except for the readiness report, which needs no token. Company records sit in one JSON array
 * that the usage read returns and the limits write changes in place, so saved limits show in the
 * next read. The other replies are put together per request from constants, the clock, the request
 * and a health mode fixed at construction. One mutex, taken in the route wrapper, runs the
 * handlers one at a time.
 */
#include "tests/backend/sample_data_operators.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kOperatorsTokenPrefix = "Bearer demo-token-";

// Both flags are false for an ordinary user, who still has a company but is refused the operator
// and usage reads. They are never both true, because the id rules in operatorsCaller exclude each
// other.
struct OperatorsCaller {
  std::string id;
  std::string company;
  bool operatorRole = false;
  bool manager = false;
};

Reply operatorsError(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

// Gives nothing for a missing header, another prefix or an empty id; any other id is accepted
// without a lookup. For example, "Bearer demo-token-b2b-mgr" yields id "b2b-mgr", company
// "company-acme" and manager = true.
std::optional<OperatorsCaller> operatorsCaller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kOperatorsTokenPrefix, 0) != 0) return std::nullopt;
  OperatorsCaller caller;
  caller.id = header->substr(std::string(kOperatorsTokenPrefix).size());
  if (caller.id.empty()) return std::nullopt;
  caller.operatorRole = caller.id.ends_with("-adm");
  // "forja-rui" is a manager by name, since the id lacks the "-mgr" ending.
  caller.manager = caller.id.ends_with("-mgr") || caller.id == "forja-rui";
  // The start of the id picks the company. An id with none of these prefixes, such as
  // "social-mgr", gets "default", which has no entry in companies_.
  if (caller.id.rfind("b2b-", 0) == 0)
    caller.company = "company-acme";
  else if (caller.id.rfind("niche-", 0) == 0)
    caller.company = "company-chef";
  else if (caller.id.rfind("forja-", 0) == 0)
    caller.company = "company-forja";
  else
    caller.company = "default";
  return caller;
}

// "HH:MM" of a moment `minutesBack` before now, in UTC.
std::string operatorsClock(int minutesBack) {
  // The cast comes before the multiplication so that the seconds are computed in time_t and not in
  // int.
  const std::time_t at = std::time(nullptr) - std::time_t(minutesBack) * 60;
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &parts);
  return text;
}

std::string operatorsIso(int minutesBack) {
  const std::time_t at = std::time(nullptr) - std::time_t(minutesBack) * 60;
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
  return text;
}

class OperatorsDemo {
 public:
  OperatorsDemo() {
    // The three records differ in shape so that readers meet absent keys: company-chef keeps
    // "aiTokensUsed" under "usageLimits", and company-forja has neither "subscription" nor
    // "usageLimits". The percentages are typed in and agree with the other figures: 179200 of
    // 200000 is 89.6, and 12000 of 50000 is 24.
    companies_ =
        Json::array({Json{{"company_id", "company-acme"},
                          {"appName", "Acme Academy"},
                          {"businessModel", "b2b"},
                          {"apiKey", "DEMO_B2B_ACME_KEY"},
                          {"subscription", {{"planId", "enterprise"}}},
                          {"usageLimits", {{"maxSeats", 50}, {"maxStorageGB", 100}, {"maxAiTokens", 200000}}},
                          {"consumption",
                           {{"watchMinutesMonth", 1280},
                            {"activeLearners30d", 31},
                            {"currentUsers", 42},
                            {"aiTokensUsed", 179200},
                            {"aiTokensPercent", 89.6}}}},
                     Json{{"company_id", "company-chef"},
                          {"appName", "Chef Club"},
                          {"businessModel", "niche"},
                          {"apiKey", "DEMO_NICHE_CHEF_KEY"},
                          {"subscription", {{"planId", "growth"}}},
                          {"usageLimits",
                           {{"maxSeats", -1}, {"maxStorageGB", 50}, {"maxAiTokens", 50000}, {"aiTokensUsed", 12000}}},
                          {"consumption",
                           {{"watchMinutesMonth", 640},
                            {"activeLearners30d", 120},
                            {"currentUsers", 380},
                            {"aiTokensPercent", 24}}}},
                     Json{{"company_id", "company-forja"},
                          {"appName", "Forja Industrial"},
                          {"businessModel", "b2b"},
                          {"apiKey", "DEMO_B2B_FORJA_KEY"},
                          {"consumption", {{"watchMinutesMonth", 0}, {"activeLearners30d", 2}, {"currentUsers", 6}}}}});
    // Read once here, so a later change of the variable has no effect on this demo. getenv returns
    // null for an unset variable, and a std::string must not be built from null.
    const char* mode = std::getenv("QUORLEN_DEMO_HEALTH");
    healthMode_ = mode ? mode : "";
  }

  // `self` must be the shared pointer that owns this object. Each registered handler copies it,
  // which keeps the demo alive after the installing function has returned. `route` itself holds
  // references, which is fine because it is used only during this call.
  void install(TestBackend& backend, const std::shared_ptr<OperatorsDemo>& self) {
    auto route = [&](const char* method, const char* path, Reply (OperatorsDemo::*handler)(const RecordedRequest&)) {
      backend.onHandler(method, path, [self, handler](const RecordedRequest& r) {
        // Every handler runs with the mutex held, so none of them may lock it again: std::mutex is
        // not recursive.
        std::lock_guard lock(self->mutex_);
        return ((*self).*handler)(r);
      });
    };
    route("GET", "/api/admin/companies/usage", &OperatorsDemo::companiesUsage);
    route("PUT", "/api/admin/companies/:id/limits", &OperatorsDemo::saveLimits);
    route("GET", "/health/ready", &OperatorsDemo::ready);
    route("GET", "/health/timeseries", &OperatorsDemo::timeSeries);
    route("GET", "/health/incidents", &OperatorsDemo::incidents);
    route("POST", "/health/test-alert", &OperatorsDemo::testAlert);
    route("POST", "/health/digest", &OperatorsDemo::digest);
    route("GET", "/api/admin/tenant-metrics", &OperatorsDemo::tenantMetrics);
    route("GET", "/api/admin/consumption-history", &OperatorsDemo::consumptionHistory);
  }

 private:
  // False both for a missing token and for a caller who is no operator. Handlers that use this
  // test alone answer 403 in both cases; companiesUsage and saveLimits call operatorsCaller first
  // to tell 401 from 403.
  static bool isOperator(const RecordedRequest& request) {
    auto caller = operatorsCaller(request);
    return caller && caller->operatorRole;
  }

  Reply companiesUsage(const RecordedRequest& request) {
    if (!operatorsCaller(request)) return operatorsError(401, "Não autenticado.");
    if (!isOperator(request)) return operatorsError(403, "Acesso restrito a operadores.");
    return Reply::json(200, companies_);
  }

  // Checks run in the order 401, 403, 400, 404, and nothing is stored until all three limits have
  // passed. A body with one bad value therefore leaves the company unchanged.
  Reply saveLimits(const RecordedRequest& request) {
    if (!operatorsCaller(request)) return operatorsError(401, "Não autenticado.");
    if (!isOperator(request)) return operatorsError(403, "Acesso restrito a operadores.");
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return operatorsError(400, "Corpo inválido.");
    }
    // Collects only the three known keys, so other fields in the body never reach the stored
    // record.
    Json limits = Json::object();
    for (const char* key : {"maxSeats", "maxStorageGB", "maxAiTokens"}) {
      // The order matters: the body must be an object before a key is looked up, and the value an
      // integer before it is read as one. -1 passes, while -2, 10.5, "10" and a missing key give
      // 400.
      if (!body.is_object() || !body.contains(key) || !body[key].is_number_integer() || body[key].get<long long>() < -1)
        return operatorsError(400, "Limites devem ser números inteiros.");
      limits[key] = body[key];
    }
    for (Json& company : companies_) {
      if (company["company_id"] != request.params.at("id")) continue;
      // company-forja starts without limits, so its first save creates the object.
      if (!company.contains("usageLimits")) company["usageLimits"] = Json::object();
      // Merges instead of replacing, so other keys survive, such as the "aiTokensUsed" of
      // company-chef.
      company["usageLimits"].update(limits);
      return Reply::json(200, Json{{"success", true}, {"usageLimits", company["usageLimits"]}});
    }
    return operatorsError(404, "Empresa não encontrada.");
  }

  // The mode changes only the overall status and the cache entry of the report. "degraded" sends
  // the full report with 503, "slow" sends the healthy one late, and any other value, or none,
  // sends it at once with 200.
  Reply ready(const RecordedRequest&) {
    Json report = {{"status", healthMode_ == "degraded" ? "degraded" : "ok"},
                   {"checks",
                    {{"database", {{"status", "UP"}, {"latencyMs", 4}}},
                     {"cache",
                      {{"status", healthMode_ == "degraded" ? "DEGRADED" : "UP"},
                       {"provider", "Redis Cloud"},
                       {"latencyMs", 2},
                       {"hitRate", "97.4%"},
                       {"activeKeys", 1284},
                       {"usedMemory", "18.2M"}}},
                     {"system", {{"uptimeSeconds", 86400 + 5400}, {"memoryUsageMB", 312}}},
                     {"storage", {{"status", "UP"}, {"provider", "S3"}}},
                     {"ai", {{"status", "UP"}, {"provider", "Gemini Flash"}}},
                     {"alerts", {{"channels", {"Console", "Telegram", "Webhook"}}}}}}};
    if (healthMode_ == "degraded") return Reply::json(503, report);
    if (healthMode_ == "slow") return Reply::json(200, report).after(std::chrono::seconds(8));
    return Reply::json(200, report);
  }

  Reply timeSeries(const RecordedRequest& request) {
    if (!isOperator(request)) return operatorsError(403, "Acesso restrito a operadores.");
    const std::string window = request.queryValue("window").value_or("24h");
    // Any window other than "6h" or "12h", including none, gives 24 hours of points.
    const int hours = window == "6h" ? 6 : window == "12h" ? 12 : 24;
    // Four samples an hour plus one, so that both ends of the window are included: 25, 49 or 97
    // points.
    const int samples = hours * 4 + 1;
    Json points = Json::array();
    // The starting high of 0 works because all four series stay above zero; a series that could go
    // negative would need a lower start.
    double low[4] = {1e9, 1e9, 1e9, 1e9}, high[4] = {0, 0, 0, 0}, sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < samples; ++i) {
      // Minutes before now, so points run from oldest to newest. For 24 hours, i = 0 gives 96 * 15
      // = 1440 and the last sample gives 0.
      const int back = (samples - 1 - i) * 15;
      // The values depend only on the index, so repeated requests give the same curves and only
      // the time labels move. The order is memory, mongo, redis, hit rate, and `keys` below must
      // keep to it. The first sample is 280, 3, 2 and 92.
      const double values[4] = {280 + 40 * std::sin(i / 6.0), 3 + 2 * std::fabs(std::sin(i / 9.0)),
                                1 + std::fabs(std::cos(i / 7.0)), 92 + 5 * std::sin(i / 11.0)};
      for (int k = 0; k < 4; ++k) {
        low[k] = std::min(low[k], values[k]);
        high[k] = std::max(high[k], values[k]);
        sum[k] += values[k];
      }
      // Multiplying by 10, rounding and dividing by 10 keeps one decimal: for i = 1 the memory
      // value 286.636 becomes 286.6.
      points.push_back({{"timeLabel", operatorsClock(back)},
                        {"memoryUsedMB", std::round(values[0] * 10) / 10},
                        {"mongoLatencyMs", std::round(values[1] * 10) / 10},
                        {"redisLatencyMs", std::round(values[2] * 10) / 10},
                        {"hitRatePercent", std::round(values[3] * 10) / 10}});
    }
    Json stats = Json::object();
    const char* keys[4] = {"memory", "mongo", "redis", "hitRate"};
    for (int k = 0; k < 4; ++k) {
      // Worked out from the unrounded values and rounded last, so "avg" can differ slightly from a
      // mean taken over the points sent.
      stats[keys[k]] = {{"min", std::round(low[k] * 10) / 10},
                        {"avg", std::round(sum[k] / samples * 10) / 10},
                        {"max", std::round(high[k] * 10) / 10}};
    }
    return Reply::json(200, Json{{"window", window}, {"points", points}, {"stats", stats}});
  }

  Reply incidents(const RecordedRequest& request) {
    if (!isOperator(request)) return operatorsError(403, "Acesso restrito a operadores.");
    // The times are computed on each request, so the incidents are always 3 hours and 25 minutes
    // old. One is resolved and one is open, which gives clients both states.
    return Reply::json(200, Json{{"incidents", Json::array({Json{{"severity", "P1"},
                                                                 {"component", "Transcodificação"},
                                                                 {"message", "Fila de vídeos acima do normal."},
                                                                 {"timestamp", operatorsIso(180)},
                                                                 {"resolved", true}},
                                                            Json{{"severity", "P0"},
                                                                 {"component", "Gateway de Pagamentos"},
                                                                 {"message", "Tempo de resposta acima de 5 s."},
                                                                 {"timestamp", operatorsIso(25)},
                                                                 {"resolved", false}}})}});
  }

  Reply testAlert(const RecordedRequest& request) {
    if (!isOperator(request)) return operatorsError(403, "Acesso restrito a operadores.");
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return operatorsError(400, "Corpo inválido.");
    }
    // Text that is not JSON gives 400, but JSON without a string "severity" gives 200 with success
    // = false. Clients must look at "success" and not only at the status.
    if (!body.is_object() || !body.contains("severity") || !body["severity"].is_string())
      return Reply::json(200, Json{{"success", false}, {"error", "Informe a severidade."}});
    return Reply::json(200, Json{{"success", true}, {"severity", body["severity"]}});
  }

  Reply digest(const RecordedRequest& request) {
    if (!isOperator(request)) return operatorsError(403, "Acesso restrito a operadores.");
    return Reply::json(200, Json{{"success", true}});
  }

  // The company a usage read is about; none when the caller may not see it.
  static std::optional<std::string> usageCompany(const RecordedRequest& request) {
    auto caller = operatorsCaller(request);
    // A missing token and an ordinary user look the same to the callers of this method, which
    // answer 403 for both.
    if (!caller || !(caller->manager || caller->operatorRole)) return std::nullopt;
    // The header takes precedence over the query parameter. When neither names a company, the
    // caller's own is used, so "b2b-mgr" reads "company-acme" by default.
    std::string company = request.header("x-company-id").value_or(request.queryValue("companyId").value_or(""));
    if (company.empty()) company = caller->company;
    // A manager who names another company gets nothing, while an operator may name any:
    // "company-chef" is refused to "b2b-mgr" and given to "b2b-adm".
    if (!caller->operatorRole && company != caller->company) return std::nullopt;
    return company;
  }

  Reply tenantMetrics(const RecordedRequest& request) {
    auto company = usageCompany(request);
    if (!company) return operatorsError(403, "Acesso negado.");
    // There are two sets of figures, one for company-acme and one for any other id, with no lookup
    // in companies_. The monthly minutes and active learners repeat those of company-acme and
    // company-chef in the constructor, so change them together.
    const bool acme = *company == "company-acme";
    return Reply::json(200, Json{{"companyId", *company},
                                 {"metrics",
                                  {{"totalWatchMinutesMonth", acme ? 1280 : 640},
                                   {"totalWatchMinutesAllTime", acme ? 15420 : 4210},
                                   {"activeLearners30d", acme ? 31 : 120},
                                   {"totalVideos", acme ? 48 : 22},
                                   {"totalCertificates", acme ? 17 : 3}}}});
  }

  Reply consumptionHistory(const RecordedRequest& request) {
    auto company = usageCompany(request);
    if (!company) return operatorsError(403, "Acesso negado.");
    // Both arrays and the loop bound of 6 must keep the same length. The labels are fixed and do
    // not follow the clock, and every company gets the same history.
    const char* months[] = {"Jul", "Ago", "Set", "Out", "Nov", "Dez"};
    const int minutes[] = {420, 610, 0, 880, 1120, 1280};
    Json history = Json::array();
    for (int i = 0; i < 6; ++i) {
      // Sessions use integer division, so 420 minutes give 35 and 610 give 50. The month with 0
      // minutes gives 0 sessions but still has tokens, which rise from 1500 to 9000.
      history.push_back({{"monthLabel", months[i]},
                         {"watchMinutes", minutes[i]},
                         {"sessions", minutes[i] / 12},
                         {"aiTokens", 1500 * (i + 1)}});
    }
    return Reply::json(200, Json{{"companyId", *company}, {"history", history}});
  }

  // Protects companies_, which saveLimits changes. healthMode_ is not written after construction.
  std::mutex mutex_;
  Json companies_;
  std::string healthMode_;
};

}  // namespace

void installOperatorsSampleData(TestBackend& backend) {
  // Passed to its own method because the handlers must share ownership; with a bare `this` they
  // would dangle once this function returns.
  auto demo = std::make_shared<OperatorsDemo>();
  demo->install(backend, demo);
}

}  // namespace quorlen::test
