#include "tests/backend/sample_data_console.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/app_settings.h"

namespace quorlen::test {
namespace console_demo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kConsoleTokenPrefix = "Bearer demo-token-";

struct ConsoleCompany {
  std::string id;
  std::string tenantKey;
  Json departments = Json::array();
  Json regions = Json::array();
};

struct ConsoleCaller {
  std::string id;
  std::string role;
  // The company the call acts on.
  std::string company;
};

Reply consoleError(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

class ConsoleDemo {
 public:
  explicit ConsoleDemo(TestBackend& backend) : backend_(backend) {
    companies_.push_back({"default", app::AppSettings{}.publicTenantKey});
    companies_.push_back({"company-acme", "DEMO_B2B_ACME_KEY",
                          Json::array({"Vendas", nullptr, "Operações", "", "Tecnologia", 7}),
                          Json::array({"Sudeste", "Sul", "Nordeste"})});
    companies_.push_back(
        {"company-chef", "DEMO_NICHE_CHEF_KEY", Json::array({"Cozinha", "Salão"}), Json::array({"Sudeste"})});
  }

  void install(const std::shared_ptr<ConsoleDemo>& self) {
    backend_.onHandler("GET", "/api/b2b/company/departments",
                       [self](const RecordedRequest& r) { return self->names(r, &ConsoleCompany::departments); });
    backend_.onHandler("GET", "/api/b2b/company/regions",
                       [self](const RecordedRequest& r) { return self->names(r, &ConsoleCompany::regions); });
  }

 private:
  static std::string companyOfUser(const std::string& id) {
    if (id.rfind("b2b-", 0) == 0) return "company-acme";
    if (id.rfind("niche-", 0) == 0) return "company-chef";
    return "default";
  }
  static std::string roleOfUser(const std::string& id) {
    if (id.ends_with("-mgr")) return "manager";
    if (id.ends_with("-adm")) return "admin";
    return "user";
  }

  const ConsoleCompany* byKey(const std::string& key) const {
    for (const auto& c : companies_) {
      if (c.tenantKey == key) return &c;
    }
    return nullptr;
  }
  ConsoleCompany* byId(const std::string& id) {
    for (auto& c : companies_) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  // The company of the last tenant this backend discovered, or none.
  std::optional<std::string> lastDiscovered() const {
    std::vector<RecordedRequest> seen = backend_.requests();
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->method != "GET" || it->path != "/auth/discover") continue;
      auto key = it->header("x-api-key");
      if (!key) continue;
      if (const ConsoleCompany* c = byKey(*key)) return c->id;
    }
    return std::nullopt;
  }

  // The caller, or the reply that refuses it.
  std::variant<ConsoleCaller, Reply> judge(const RecordedRequest& request) const {
    auto header = request.header("Authorization");
    if (!header || header->rfind(kConsoleTokenPrefix, 0) != 0) return consoleError(401, "Não autenticado.");
    ConsoleCaller caller;
    caller.id = header->substr(std::string(kConsoleTokenPrefix).size());
    if (caller.id.empty()) return consoleError(401, "Não autenticado.");
    caller.role = roleOfUser(caller.id);
    if (caller.role == "user") return consoleError(403, "Acesso restrito a gestores.");
    std::optional<std::string> keyed;
    if (auto key = request.header("x-api-key"); key && !key->empty()) {
      const ConsoleCompany* c = byKey(*key);
      if (!c) return consoleError(404, "Tenant not found");
      keyed = c->id;
    }
    if (caller.role == "manager") {
      caller.company = companyOfUser(caller.id);
      if (keyed && *keyed != caller.company) return consoleError(403, "Acesso negado a outra empresa.");
    } else {
      caller.company = keyed ? *keyed : lastDiscovered().value_or(companyOfUser(caller.id));
    }
    return caller;
  }

  Reply names(const RecordedRequest& request, Json ConsoleCompany::*member) {
    auto judged = judge(request);
    if (auto* refused = std::get_if<Reply>(&judged)) return *refused;
    std::lock_guard lock(mutex_);
    ConsoleCompany* company = byId(std::get<ConsoleCaller>(judged).company);
    return Reply::json(200, company ? company->*member : Json::array());
  }

  TestBackend& backend_;
  mutable std::mutex mutex_;
  std::vector<ConsoleCompany> companies_;
};

}  // namespace
}  // namespace console_demo

void installConsoleSampleData(TestBackend& backend) {
  auto demo = std::make_shared<console_demo::ConsoleDemo>(backend);
  demo->install(demo);
}

}  // namespace quorlen::test
