/*
 * Plays the server of a management console for four demo companies. install() binds the routes to
 * member functions; most of them go through asCaller(), which judges the bearer token and the
 * x-api-key header, takes the lock and hands over the company to act on. The two logo-store routes
 * skip that: an upload needs the signature that uploadIntent() issued for its key, and a read
 * needs nothing. Employees, training, tokens and logos live in the shared ConsoleDemo, while
 * reports, SSO and branding settings and the audit trail live in stores fetched from the backend.
 */
#include "tests/backend/sample_data_console.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/app_settings.h"
#include "tests/backend/demo_user_store.h"
#include "tests/backend/moderation_store.h"
#include "tests/backend/sample_data_employees.h"
#include "tests/backend/tenant_settings_store.h"

namespace quorlen::test {
namespace console_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kConsoleTokenPrefix = "Bearer demo-token-";

// One company's data. The constructor below fills it by position (id, tenantKey, departments,
// regions), so the order of these fields matters. Without a scimToken the SSO reply shows null.
struct ConsoleCompany {
  std::string id;
  std::string tenantKey;
  Json departments = Json::array();
  Json regions = Json::array();
  std::vector<Json> employees;
  Json training = Json::array();
  std::optional<std::string> scimToken;
  Json lrs = Json{{"lrsEndpoint", ""}, {"authUsername", ""}, {"authPassword", ""}, {"isEnabled", false}};
};

// Result of judge(). The role is "user", "manager" or "admin"; for an admin the company may differ
// from the one their id belongs to.
struct ConsoleCaller {
  std::string id;
  std::string role;
  // The company the call acts on.
  std::string company;
};

Reply consoleError(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

// A null department or region becomes a JSON null, so the key is present in either case.
Json consolePerson(const char* id, const char* username, const char* fullName, const char* email, const char* role,
                   const char* department, const char* region) {
  return Json{{"_id", id},
              {"username", username},
              {"fullName", fullName},
              {"email", email},
              {"role", role},
              {"department", department ? Json(department) : Json()},
              {"region", region ? Json(region) : Json()},
              {"profilePicture", nullptr},
              {"skillsProfile", Json::object()}};
}

// Holds the demo's state and answers its routes. companies_ is filled in the constructor and gets
// no further entries, so the pointers and references that byKey() and byId() give out stay valid
// for the object's life.
class ConsoleDemo {
 public:
  explicit ConsoleDemo(TestBackend& backend) : backend_(backend), moderation_(ModerationStore::of(backend)) {
    // This entry has to stay first, because byId() falls back to the front of the list. Its key is
    // the default of AppSettings, so a client that sends that default key lands here.
    companies_.push_back({"default", app::AppSettings{}.publicTenantKey});

    // The department list holds a null, an empty string and a number besides the names.
    // departments() returns it as it stands, so a client of that route has to cope with entries
    // that are not usable names.
    ConsoleCompany acme{"company-acme", "DEMO_B2B_ACME_KEY",
                        Json::array({"Vendas", nullptr, "Operações", "", "Tecnologia", 7}),
                        Json::array({"Sudeste", "Sul", "Nordeste"})};
    acme.employees = employees_demo::acmeEmployees();
    acme.training = employees_demo::acmeTraining();
    acme.scimToken = "scim-acme-0001-demo-secret";
    acme.lrs = Json{{"lrsEndpoint", "https://lrs.acme.demo/xapi"},
                    {"authUsername", "acme-lrs"},
                    {"authPassword", "lrs-acme-demo-password"},
                    {"isEnabled", true}};
    companies_.push_back(std::move(acme));

    ConsoleCompany chef{"company-chef", "DEMO_NICHE_CHEF_KEY", Json::array({"Cozinha", "Salão"}),
                        Json::array({"Sudeste"})};
    chef.employees = {
        consolePerson("niche-user", "nina", "Nina Prado", "nina@chefclub.demo", "user", "Cozinha", "Sudeste"),
        consolePerson("niche-mgr", "otavio", "Otávio Reis", "otavio@chefclub.demo", "manager", "Salão", "Sudeste"),
    };
    companies_.push_back(std::move(chef));

    ConsoleCompany forja{"company-forja", "DEMO_B2B_FORJA_KEY", Json::array({"Produção", "Logística"}),
                         Json::array({"Sul"})};
    forja.employees = {
        consolePerson("forja-ana", "anaf", "Ana Ferreira", "ana@forja.demo", "user", "Produção", "Sul"),
        consolePerson("forja-rui", "rui", "Rui Barros", "rui@forja.demo", "manager", "Logística", "Sul"),
    };
    companies_.push_back(std::move(forja));
  }

  // self must point to this same object. Each handler keeps a copy of it, so the demo lives as
  // long as its handlers do.
  void install(const std::shared_ptr<ConsoleDemo>& self) {
    auto route = [&](const char* method, const char* path, Reply (ConsoleDemo::*handler)(const RecordedRequest&)) {
      // Captures self and the member pointer by value, as the handler runs long after route and
      // its parameters are gone.
      backend_.onHandler(method, path, [self, handler](const RecordedRequest& r) { return ((*self).*handler)(r); });
    };
    route("GET", "/api/b2b/company/departments", &ConsoleDemo::departments);
    route("GET", "/api/b2b/company/regions", &ConsoleDemo::regions);
    route("GET", "/auth/company/users", &ConsoleDemo::users);
    route("GET", "/analytics/training", &ConsoleDemo::training);
    route("GET", "/analytics/export", &ConsoleDemo::exportCsv);
    route("GET", "/moderation/reports", &ConsoleDemo::reports);
    route("DELETE", "/moderation/reports/:id", &ConsoleDemo::dismissReport);
    route("GET", "/auth/sso/config", &ConsoleDemo::ssoConfig);
    route("POST", "/auth/sso/config", &ConsoleDemo::saveSsoConfig);
    route("POST", "/auth/sso/scim-token", &ConsoleDemo::scimToken);
    route("GET", "/api/b2b/lrs", &ConsoleDemo::lrs);
    route("PUT", "/api/b2b/employees/:id", &ConsoleDemo::updateEmployee);
    route("DELETE", "/api/b2b/employees/:id", &ConsoleDemo::removeEmployee);
    route("POST", "/api/b2b/employees/bulk-update", &ConsoleDemo::bulkUpdate);
    route("PUT", "/api/b2b/company/branding", &ConsoleDemo::branding);
    route("GET", "/api/b2b/company/branding/upload-intent", &ConsoleDemo::uploadIntent);
    route("PUT", "/logo-store/:key", &ConsoleDemo::putLogo);
    route("GET", "/logo-store/:key", &ConsoleDemo::getLogo);
  }

 private:
  // The id's prefix decides the company, and each id returned here exists in companies_. An id
  // with no known prefix belongs to "default".
  static std::string companyOfUser(const std::string& id) {
    if (id.rfind("b2b-", 0) == 0) return "company-acme";
    if (id.rfind("niche-", 0) == 0) return "company-chef";
    if (id.rfind("forja-", 0) == 0) return "company-forja";
    return "default";
  }
  // forja-rui is named outright because that manager's id lacks the "-mgr" suffix. Any id that
  // matches nothing here counts as a learner, which judge() refuses with 403 by default.
  static std::string roleOfUser(const std::string& id) {
    if (id.ends_with("-mgr") || id == "forja-rui") return "manager";
    if (id.ends_with("-adm")) return "admin";
    return "user";
  }

  const ConsoleCompany* byKey(const std::string& key) const {
    for (const auto& c : companies_) {
      if (c.tenantKey == key) return &c;
    }
    return nullptr;
  }
  // Callers pass ids that come from companyOfUser() or byKey(), both of which yield existing
  // companies; the fallback to the first entry keeps the returned reference valid for any other
  // value.
  ConsoleCompany& byId(const std::string& id) {
    for (auto& c : companies_) {
      if (c.id == id) return c;
    }
    return companies_.front();
  }

  // The company of the last tenant this backend discovered, or none.
  std::optional<std::string> lastDiscovered() const {
    // Walks the recorded requests from newest to oldest. A discovery without a key or with an
    // unknown one is skipped, so an older valid discovery still counts.
    std::vector<RecordedRequest> seen = backend_.requests();
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->method != "GET" || it->path != "/auth/discover") continue;
      auto key = it->header("x-api-key");
      if (!key) continue;
      if (const ConsoleCompany* c = byKey(*key)) return c->id;
    }
    return std::nullopt;
  }

  // The caller, or the reply that refuses it. `learners` lets learners in
  // (the shop's product list).
  std::variant<ConsoleCaller, Reply> judge(const RecordedRequest& request, bool learners = false) const {
    auto header = request.header("Authorization");
    if (!header || header->rfind(kConsoleTokenPrefix, 0) != 0) return consoleError(401, "Não autenticado.");
    ConsoleCaller caller;
    caller.id = header->substr(std::string(kConsoleTokenPrefix).size());
    if (caller.id.empty()) return consoleError(401, "Não autenticado.");
    caller.role = roleOfUser(caller.id);
    // Learners are turned away before the tenant key is looked at, so they get 403 even with an
    // unknown key.
    if (caller.role == "user" && !learners) return consoleError(403, "Acesso restrito a gestores.");
    std::optional<std::string> keyed;
    // An empty key counts as not sent. An unknown one answers 404 for managers and admins alike,
    // before any company is compared.
    if (auto key = request.header("x-api-key"); key && !key->empty()) {
      const ConsoleCompany* c = byKey(*key);
      if (!c) return consoleError(404, "Tenant not found");
      keyed = c->id;
    }
    if (caller.role != "admin") {
      caller.company = companyOfUser(caller.id);
      // For a manager the key can only confirm their own company: "b2b-mgr" with the key of
      // company-chef gets 403.
      if (keyed && *keyed != caller.company) return consoleError(403, "Acesso negado a outra empresa.");
    } else {
      // An admin acts on the company of the key, else on the last one discovered, else on their
      // own. So "b2b-adm" without a key, after a discovery of company-chef, changes company-chef
      // and not company-acme.
      caller.company = keyed ? *keyed : lastDiscovered().value_or(companyOfUser(caller.id));
    }
    return caller;
  }

  // Runs `body` for an accepted caller under the lock.
  template <typename F>
  Reply asCaller(const RecordedRequest& request, F body, bool learners = false) {
    // Judging happens before the lock is taken. That works because it reads only the companies'
    // ids and keys, which do not change after construction, and the backend's own request list.
    auto judged = judge(request, learners);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    // The lock is held until body returns and is not recursive, so a body must not call asCaller()
    // or another handler of this class.
    std::lock_guard lock(mutex_);
    const ConsoleCaller& caller = std::get<ConsoleCaller>(judged);
    return body(byId(caller.company), caller);
  }

  // Gives nullopt both when parsing throws and when the JSON is valid but not an object, such as
  // [], so handlers can index the result by key.
  static std::optional<Json> bodyOf(const RecordedRequest& request) {
    try {
      Json body = request.json();
      if (body.is_object()) return body;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  // Starting from Json::array() makes an empty vector come out as [] and not as null.
  static Json listOf(const std::vector<Json>& entries) {
    Json list = Json::array();
    for (const Json& e : entries) list.push_back(e);
    return list;
  }

  Reply departments(const RecordedRequest& r) {
    return asCaller(r, [](ConsoleCompany& c, const ConsoleCaller&) { return Reply::json(200, c.departments); });
  }
  Reply regions(const RecordedRequest& r) {
    return asCaller(r, [](ConsoleCompany& c, const ConsoleCaller&) { return Reply::json(200, c.regions); });
  }
  Reply users(const RecordedRequest& r) {
    return asCaller(r, [](ConsoleCompany& c, const ConsoleCaller&) { return Reply::json(200, listOf(c.employees)); });
  }
  Reply training(const RecordedRequest& r) {
    return asCaller(r, [](ConsoleCompany& c, const ConsoleCaller&) { return Reply::json(200, c.training); });
  }

  // The training report as a spreadsheet file: a BOM, ";" separated, names
  // as the learners typed them.
  Reply exportCsv(const RecordedRequest& r) {
    return asCaller(r, [](ConsoleCompany& c, const ConsoleCaller&) {
      std::string csv = "\xEF\xBB\xBF";
      csv += "Nome;E-mail;Vídeo;Conclusão\r\n";
      for (const Json& entry : c.training) {
        std::string name;
        std::string email;
        // Looks up the learner by id. An entry whose userId matches no current employee still gets
        // a row, with empty name and email.
        for (const Json& e : c.employees) {
          if (e["_id"] == entry["userId"]) {
            name = e["fullName"].get<std::string>();
            email = e["email"].get<std::string>();
          }
        }
        // Wraps the text in quotes and doubles those inside, so a name or title may contain ";"
        // without starting a new column.
        auto quoted = [](const std::string& text) {
          std::string out = "\"";
          for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
          return out + "\"";
        };
        // Adding 0.5 before the cast rounds to the nearest whole percent: 0.666 gives 66.6, then
        // 67.1, then 67.
        const int percent = static_cast<int>(entry["completionRate"].get<double>() * 100 + 0.5);
        csv += quoted(name) + ";" + email + ";" + quoted(entry["videoTitle"].get<std::string>()) + ";" +
               std::to_string(percent) + "%\r\n";
      }
      return Reply::bytes(200, std::move(csv), "text/csv; charset=utf-8");
    });
  }

  // The reports live in the backend's moderation store, with the feed's new ones.
  Reply reports(const RecordedRequest& r) {
    return asCaller(r, [this](ConsoleCompany& c, const ConsoleCaller&) {
      return Reply::json(200, listOf(moderation_->reports(c.id)));
    });
  }
  Reply dismissReport(const RecordedRequest& r) {
    return asCaller(r, [this, &r](ConsoleCompany& c, const ConsoleCaller&) {
      // The company id goes along with the report id, and a false result from the store becomes
      // the 404.
      if (!moderation_->dismissReport(c.id, r.params.at("id"))) return consoleError(404, "Denúncia não encontrada.");
      return Reply::json(200, Json{{"message", "Denúncia descartada."}});
    });
  }

  std::shared_ptr<TenantSettingsStore> settings() const { return TenantSettingsStore::of(backend_); }

  // Adds the change to the company's audit trail, signed by the caller.
  void audit(const ConsoleCaller& caller, const std::string& company, const char* action, Json details) const {
    // The email stays empty when the backend has no user store or the store has no account for the
    // caller; the change is recorded all the same.
    std::string email;
    if (auto store = DemoUserStore::of(backend_)) {
      if (auto account = store->byId(caller.id)) email = account->email;
    }
    settings()->record(action, email, caller.role, company, std::move(details), Json::object());
  }

  Json ssoReply(const ConsoleCompany& c) const {
    return Json{{"ssoConfig", settings()->sso(c.id)}, {"scimToken", c.scimToken ? Json(*c.scimToken) : Json()}};
  }
  Reply ssoConfig(const RecordedRequest& r) {
    return asCaller(r, [this](ConsoleCompany& c, const ConsoleCaller&) { return Reply::json(200, ssoReply(c)); });
  }
  // What is saved here is what SSO discovery answers next.
  Reply saveSsoConfig(const RecordedRequest& r) {
    return asCaller(r, [this, &r](ConsoleCompany& c, const ConsoleCaller& caller) {
      auto body = bodyOf(r);
      // operator[] on the mutable body inserts null for a missing key, so the type test rejects
      // absent and mistyped fields alike, without throwing. The loop below relies on the same
      // effect.
      if (!body || !(*body)["enabled"].is_boolean()) return consoleError(400, "Configuração inválida.");
      for (const char* key : {"providerType", "entryPoint", "issuer", "cert"}) {
        if (!(*body)[key].is_string()) return consoleError(400, "Configuração inválida.");
      }
      // Copies just these five fields, so extra keys in the request are not stored or echoed.
      Json sso = Json{{"enabled", (*body)["enabled"]},
                      {"providerType", (*body)["providerType"]},
                      {"entryPoint", (*body)["entryPoint"]},
                      {"issuer", (*body)["issuer"]},
                      {"cert", (*body)["cert"]}};
      settings()->saveSso(c.id, sso);
      // Runs only after the settings are saved, so rejected requests leave no entry. The issuer
      // and certificate are left out of the details.
      audit(
          caller, c.id, "SSO_CONFIG_CHANGE",
          Json{{"enabled", sso["enabled"]}, {"providerType", sso["providerType"]}, {"entryPoint", sso["entryPoint"]}});
      return Reply::json(200, Json{{"ssoConfig", sso}});
    });
  }
  Reply scimToken(const RecordedRequest& r) {
    return asCaller(r, [this](ConsoleCompany& c, const ConsoleCaller& caller) {
      // A fresh random secret each time, as a real server revokes and reissues.
      gchar* secret = g_uuid_string_random();
      // Overwrites the company's previous token. The counter starts at 1 and is raised first, so
      // the first token issued here begins with "scim-2-"; the companies share it, so no number
      // comes up twice.
      c.scimToken = "scim-" + std::to_string(++scimCounter_) + "-" + secret;
      // The string was allocated by GLib and needs g_free; the token above already holds its own
      // copy of the text.
      g_free(secret);
      // The trail says that it happened, never the token.
      audit(caller, c.id, "GENERATE_SCIM_TOKEN", Json::object());
      return Reply::json(200, Json{{"scimToken", *c.scimToken}});
    });
  }
  Reply lrs(const RecordedRequest& r) {
    return asCaller(r, [](ConsoleCompany& c, const ConsoleCaller&) { return Reply::json(200, c.lrs); });
  }

  // Bundles what the employees_demo functions work with for one company, including an id prefix
  // such as "company-forja-imported-". The last item tells whether an id belongs to an employee of
  // another company. It walks companies_ without locking, so a roster is for use inside an
  // asCaller() body, where the lock is held.
  employees_demo::Roster rosterOf(ConsoleCompany& c) {
    const std::string company = c.id;
    return {c.employees,
            c.departments,
            c.regions,
            c.id + "-imported-",
            importCounter_,
            [this, company](const std::string& id) {
              for (const ConsoleCompany& other : companies_) {
                if (other.id == company) continue;
                for (const Json& e : other.employees) {
                  if (e["_id"] == id) return true;
                }
              }
              return false;
            }};
  }
  Reply updateEmployee(const RecordedRequest& r) {
    return asCaller(r, [this, &r](ConsoleCompany& c, const ConsoleCaller&) {
      return employees_demo::updateEmployee(rosterOf(c), r);
    });
  }
  Reply removeEmployee(const RecordedRequest& r) {
    return asCaller(r, [this, &r](ConsoleCompany& c, const ConsoleCaller&) {
      return employees_demo::removeEmployee(rosterOf(c), r);
    });
  }
  Reply bulkUpdate(const RecordedRequest& r) {
    return asCaller(
        r, [this, &r](ConsoleCompany& c, const ConsoleCaller&) { return employees_demo::bulkUpdate(rosterOf(c), r); });
  }

  // Changes the tenant for its next discovery and answers the whole configuration.
  Reply branding(const RecordedRequest& r) {
    return asCaller(r, [this, &r](ConsoleCompany& c, const ConsoleCaller& caller) {
      auto body = bodyOf(r);
      if (!body || !(*body)["appName"].is_string() || !(*body)["primaryColor"].is_string()) {
        return consoleError(400, "Dados de marca inválidos.");
      }
      // Anything other than an array, a missing key included, is stored as an empty tag list and
      // does not fail the request.
      const Json tags = (*body)["allowedTags"].is_array() ? (*body)["allowedTags"] : Json::array();
      // Translates the request's camelCase names into the snake_case names of the stored
      // configuration. A logo left out of the body is passed on as null.
      Json config = settings()->saveBranding(c.id, Json{{"app_name", (*body)["appName"]},
                                                        {"primary_color", (*body)["primaryColor"]},
                                                        {"allowed_tags", tags},
                                                        {"logo_light", (*body)["logoLight"]},
                                                        {"logo_dark", (*body)["logoDark"]}});
      audit(caller, c.id, "UPDATE_BRANDING",
            Json{{"appName", (*body)["appName"]}, {"primaryColor", (*body)["primaryColor"]}, {"allowedTags", tags}});
      return Reply::json(200, Json{{"config", std::move(config)}});
    });
  }

  Reply uploadIntent(const RecordedRequest& r) {
    return asCaller(r, [this, &r](ConsoleCompany& c, const ConsoleCaller&) {
      const std::string type = r.queryValue("contentType").value_or("");
      // Stays empty for any type not listed, and that is the test for refusal: "image/gif" gets
      // 400.
      std::string extension;
      if (type == "image/png") extension = "png";
      if (type == "image/jpeg") extension = "jpg";
      if (type == "image/svg+xml") extension = "svg";
      if (extension.empty()) return consoleError(400, "Tipo de arquivo não permitido.");
      // The counter is shared by all companies and rises with each intent, so keys do not repeat.
      // The first PNG for company-acme becomes "company-acme-logo-1.png" with signature
      // "sig1demo".
      const std::string key = c.id + "-logo-" + std::to_string(++logoCounter_) + "." + extension;
      const std::string signature = "sig" + std::to_string(logoCounter_) + "demo";
      logoSignatures_.emplace_back(key, signature);
      // The upload goes to this same address with the signature added as a query; without the
      // query it is the address for reading.
      const std::string publicUrl = backend_.baseUrl() + "/logo-store/" + key;
      return Reply::json(200, Json{{"uploadUrl", publicUrl + "?X-Amz-Expires=900&X-Amz-Signature=" + signature},
                                   {"publicUrl", publicUrl}});
    });
  }
  Reply putLogo(const RecordedRequest& r) {
    // Takes the lock itself, since this route does not pass through asCaller().
    std::lock_guard lock(mutex_);
    const std::string& key = r.params.at("key");
    const std::string signature = r.queryValue("X-Amz-Signature").value_or("");
    // Key and signature must match as a pair, so a signature issued for one logo does not open
    // another.
    const bool signedForKey = std::find(logoSignatures_.begin(), logoSignatures_.end(),
                                        std::make_pair(key, signature)) != logoSignatures_.end();
    if (!signedForKey) return Reply::text(403, "denied");
    // Appends without replacing. getLogo() searches from the end, so the latest upload for a key
    // wins.
    logos_.emplace_back(key, std::make_pair(r.header("Content-Type").value_or(""), r.body));
    return Reply::empty(200);
  }
  Reply getLogo(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    for (auto it = logos_.rbegin(); it != logos_.rend(); ++it) {
      // Sends the bytes back with the content type they were uploaded with, which is empty if the
      // upload named none.
      if (it->first == r.params.at("key")) return Reply::bytes(200, it->second.second, it->second.first);
    }
    return consoleError(404, "Not found");
  }

  // Held by reference, so the backend must outlive this object.
  TestBackend& backend_;
  std::shared_ptr<ModerationStore> moderation_;
  // Guards the companies' contents, the counters and the logo lists below.
  std::mutex mutex_;
  std::vector<ConsoleCompany> companies_;
  std::uint64_t scimCounter_ = 1;
  std::uint64_t importCounter_ = 0;
  std::uint64_t logoCounter_ = 0;
  std::vector<std::pair<std::string, std::string>> logoSignatures_;
  // Each entry is the key, then the content type and the bytes.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> logos_;
};

}  // namespace
}  // namespace console_demo

void installConsoleSampleData(TestBackend& backend) {
  // The local pointer ends with this function; the copies that install() puts into the handlers
  // keep the demo alive. Each call builds a fresh demo with its own employees, counters and logos.
  auto demo = std::make_shared<console_demo::ConsoleDemo>(backend);
  demo->install(demo);
}

}  // namespace quorlen::test
