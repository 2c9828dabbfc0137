/*
 * Reads and edits the console's data over HTTP and holds the results for the views. A typical
 * fetch takes a ticket, sends its request, checks the ticket when the reply arrives and only then
 * writes its part of State, sets the matching LoadState and notifies the listeners. A change of
 * session clears State and raises its generation, so replies still on the way are dropped. Edits
 * tell the caller what the server answered, but change the held data only for the session that
 * started them. loadAllData() picks its reads by configuration flags and role and runs them side
 * by side.
 */
#include "app/console/management_provider.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "app/commerce/ecommerce_service.h"
#include "app/console/employee_directory.h"
#include "app/core/models/app_config.h"
#include "app/core/models/lrs_config_model.h"
#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "app/core/services/video_service.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/http/error.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/url.h"
#include "platform/log/log.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::json;

// Enough parallel connections for every read of a full load at once.
constexpr unsigned kConsoleConnectionsPerHost = 12;

constexpr const char* kReportFailedText = "Falha ao carregar relatório";
constexpr const char* kBrandingFailedText = "Falha ao salvar customizações visuais";
// The text of the caught exception follows this prefix in State::error, so it ends in a space.
constexpr const char* kConnectionErrorPrefix = "Erro de conexão: ";
constexpr const char* kUploadIntentFailedText = "Erro ao obter intent de upload";

// Ids are compared as text, as the employees tab reads them: a numeric 42
// is the employee "42".
bool sameEmployeeId(const Json& employee, const std::string& id) {
  return employee.is_object() && employee.contains("_id") && EmployeeDirectory::textOf(employee, "_id") == id;
}

// Whether an operation started in one session may still touch the state.
struct ConsoleTicket {
  // Tells whether State still exists; it has to be asked before `current` is followed.
  async::LifetimeToken::Weak alive;
  // The value of State::generation when the operation began, kept as a copy to compare with the
  // live one.
  std::uint64_t generation;
  const std::uint64_t* current;
  // The order matters: `current` points into State, so it may be read only once `alive` has
  // answered yes. Example: a ticket taken at generation 3 stops being valid when a session change
  // makes it 4.
  bool valid() const { return alive.alive() && *current == generation; }
};

void logConsoleFailure(const char* prefix, const std::exception& e) { log::error(std::string(prefix) + e.what()); }

// Replies that carry secrets (SCIM token, LRS password) are never quoted: a
// failure to read them is logged by its kind only.
void logSecretReplyFailure(const char* prefix, const std::exception& e) {
  // An http::Error is logged with its text. Any other exception, such as a JSON parse or type
  // error, may repeat a piece of the body it failed on, so a fixed phrase stands in for it.
  if (dynamic_cast<const http::Error*>(&e)) {
    log::error(std::string(prefix) + e.what());
  } else {
    log::error(std::string(prefix) + "the reply could not be read");
  }
}

// The reply's elements are moved, not copied: at ten thousand people a deep
// copy cost as much again as the parse.
std::vector<Json> objectsOf(Json&& list) {
  // The elements are not checked to be objects, whatever the name suggests, which is why the later
  // searches test is_object() before they look for a key.
  std::vector<Json> out;
  out.reserve(list.size());
  for (Json& element : list) out.push_back(std::move(element));
  return out;
}

// Names as the console lists them: every element that is not null and whose
// text form is not empty, in order.
std::optional<std::vector<std::string>> consoleNamesOf(const http::Response& reply) {
  // A refused request and a body that is not an array both give nullopt, which the caller turns
  // into Failed. An empty array is a valid answer and gives an empty list.
  if (reply.status() != 200) return std::nullopt;
  Json list = reply.json();
  if (!list.is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const Json& element : list) {
    if (element.is_null()) continue;
    // A value that is not a text is listed in its JSON form. Example: ["Sales", null, "", 7] gives
    // "Sales" and "7".
    std::string text = element.is_string() ? element.get<std::string>() : element.dump();
    if (!text.empty()) names.push_back(std::move(text));
  }
  return names;
}

// A key holding null counts as absent. contains() has to come first, because operator[] on a const
// object must not be used with a missing key.
bool presentIn(const Json& map, const char* key) { return map.contains(key) && !map[key].is_null(); }
// For settings that the reply may spell in snake case or in camel case; one spelling with a value
// is enough.
bool presentIn(const Json& map, const char* key, const char* other) {
  return presentIn(map, key) || presentIn(map, other);
}

// The branding reply laid over the configuration in use: only the keys the
// reply carries change, so a reply with only branding keys keeps the tenant's
// feature flags.
AppConfig overlayConsoleConfig(const AppConfig& base, const Json& map) {
  // The whole reply is decoded once, but a decoded field is used only if its key was really sent.
  // Example: {"app_name": "X"} changes appName and leaves enableGifts as it is in `base`, whatever
  // the decoder filled in for it.
  const AppConfig::Fields decoded = AppConfig::fromMap(map).fields();
  AppConfig::Fields f = base.fields();
  if (presentIn(map, "app_name")) f.appName = decoded.appName;
  if (presentIn(map, "model")) f.businessModel = decoded.businessModel;
  if (presentIn(map, "enable_shoppable_link")) f.enableShoppableLink = decoded.enableShoppableLink;
  if (presentIn(map, "enable_training_progress")) f.enableTrainingProgress = decoded.enableTrainingProgress;
  if (presentIn(map, "enable_gifts")) f.enableGifts = decoded.enableGifts;
  if (presentIn(map, "primary_color")) f.primaryColor = decoded.primaryColor;
  if (presentIn(map, "allowed_tags")) f.allowedTags = decoded.allowedTags;
  if (presentIn(map, "enabled_reward_categories")) f.enabledRewardCategories = decoded.enabledRewardCategories;
  // The test has to name both spellings; with one alone, a value sent under the other would be
  // ignored and the old setting kept.
  if (presentIn(map, "works_council_mode_enabled", "worksCouncilModeEnabled")) {
    f.worksCouncilModeEnabled = decoded.worksCouncilModeEnabled;
  }
  if (presentIn(map, "data_residency_region", "dataResidencyRegion")) {
    f.dataResidencyRegion = decoded.dataResidencyRegion;
  }
  if (presentIn(map, "api_key", "apiKey")) f.apiKey = decoded.apiKey;
  if (presentIn(map, "logo_light", "logoLight")) f.logoLight = decoded.logoLight;
  if (presentIn(map, "logo_dark", "logoDark")) f.logoDark = decoded.logoDark;
  if (presentIn(map, "usage_limits", "usageLimits")) f.usageLimits = decoded.usageLimits;
  return AppConfig(std::move(f));
}

// The "error" text of a refusal, or `fallback` when it carries none. A body
// that is not JSON, or an "error" that is not a text, is a failure.
std::string consoleRefusalText(const http::Response& reply, const char* fallback) {
  Json data = reply.json();
  // Example: {"error": null}, {} and [] all give `fallback`, while {"error": "denied"} gives
  // "denied".
  if (!data.is_object() || !data.contains("error") || data["error"].is_null()) return fallback;
  // Callers catch this and treat it as they see fit: fetchReport() and the branding save show it
  // as a connection error, the upload intent keeps its fixed text.
  if (!data["error"].is_string()) throw std::runtime_error("the reply's error is not a text");
  return data["error"].get<std::string>();
}

// A failure text without the presigned address (its query signs the upload).
std::string withoutUploadAddress(std::string text, const std::string& address) {
  auto scrub = [&text](const std::string& part) {
    // An empty part would be found at every position and the loop would never end.
    if (part.empty()) return;
    // The search goes on from the place of the last replacement, so repeated mentions are covered
    // too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
      text.replace(at, part.size(), "[upload address]");
    }
  };
  // The full address goes first. If the query were replaced before it, the full address would no
  // longer match and its host and path would stay in the text.
  scrub(address);
  const std::size_t query = address.find('?');
  // An error may quote the query alone, so the part after '?' is removed on its own as well.
  // Example: for an address ending in "?a=1" the second pass looks for "a=1".
  if (query != std::string::npos) scrub(address.substr(query + 1));
  return text;
}

}  // namespace

// What the provider holds for the current session, kept as pairs of data and LoadState. The state
// tells how the last read ended, not whether data is there: a failed read leaves the former data
// in place next to Failed. Tickets point into this object, so it has to stay at one address for as
// long as the provider lives.
struct ManagementProvider::State {
  std::vector<nlohmann::json> trainingReport;
  LoadState trainingReportState = LoadState::NotLoaded;
  std::vector<nlohmann::json> orders;
  LoadState ordersState = LoadState::NotLoaded;
  std::vector<nlohmann::json> products;
  LoadState productsState = LoadState::NotLoaded;
  // Each record has its own shared owner, so a holder of a copied pointer keeps a usable record
  // after a reload replaces the list.
  std::vector<std::shared_ptr<nlohmann::json>> videos;
  LoadState videosState = LoadState::NotLoaded;
  std::vector<nlohmann::json> employees;
  LoadState employeesState = LoadState::NotLoaded;
  std::vector<nlohmann::json> moderationReports;
  LoadState moderationReportsState = LoadState::NotLoaded;
  std::vector<nlohmann::json> pendingApprovals;
  LoadState pendingApprovalsState = LoadState::NotLoaded;
  std::optional<nlohmann::json> salesStats;
  LoadState salesStatsState = LoadState::NotLoaded;
  std::optional<SsoConfigModel> ssoConfig;
  LoadState ssoConfigState = LoadState::NotLoaded;
  // Set by a failed training report or branding save, and cleared when a full load or a branding
  // save starts. The other reads only log their failures.
  std::optional<std::string> error;
  std::vector<std::string> departments;
  LoadState departmentsState = LoadState::NotLoaded;
  std::vector<std::string> regions;
  LoadState regionsState = LoadState::NotLoaded;
  // Full loads and branding saves still running: the loading flag falls
  // only when the last of them ends.
  int running = 0;
  // Bumped on every change of user or tenant; replies of an older value
  // belong to the former session and change nothing.
  std::uint64_t generation = 0;
  // Members are destroyed in reverse order: first the tasks, then the lifetime, then this
  // listener, and only after them the data above that they work on.
  ui::ListenerHandle sessionListener;
  async::LifetimeToken lifetime;
  // Reloads started without waiting; cancelled with the holder.
  async::TaskScope tasks;

  // Call it before the first co_await of an operation; a ticket taken later would already belong
  // to whatever session is current by then.
  ConsoleTicket ticket() const { return ConsoleTicket{lifetime.weak(), generation, &generation}; }

  // Empties the data and marks it NotLoaded, so nothing of the former tenant stays visible.
  // `running` is left alone on purpose: operations still under way each take their own count back
  // when they end, and after a reset to 0 those decrements would push it below zero.
  void resetForNewSession() {
    // Makes the tickets handed out so far invalid, so a late reply cannot refill the lists cleared
    // below.
    ++generation;
    trainingReport.clear();
    trainingReportState = LoadState::NotLoaded;
    orders.clear();
    ordersState = LoadState::NotLoaded;
    products.clear();
    productsState = LoadState::NotLoaded;
    videos.clear();
    videosState = LoadState::NotLoaded;
    employees.clear();
    employeesState = LoadState::NotLoaded;
    moderationReports.clear();
    moderationReportsState = LoadState::NotLoaded;
    pendingApprovals.clear();
    pendingApprovalsState = LoadState::NotLoaded;
    salesStats.reset();
    salesStatsState = LoadState::NotLoaded;
    ssoConfig.reset();
    ssoConfigState = LoadState::NotLoaded;
    error.reset();
    departments.clear();
    departmentsState = LoadState::NotLoaded;
    regions.clear();
    regionsState = LoadState::NotLoaded;
  }
};

ManagementProvider::ManagementProvider(services::ApiService& api, services::AuthService& auth,
                                       services::EcommerceService& ecommerce, services::VideoService& videos)
    : api_(api),
      auth_(auth),
      ecommerce_(ecommerce),
      videos_(videos),
      client_(async::Clock::system(), kConsoleConnectionsPerHost),
      state_(std::make_unique<State>()) {
  // The reset comes before the notification, so views that read the provider in response find the
  // empty state and not the former session's data.
  state_->sessionListener = auth_.sessionChanges().addListener([this] {
    state_->resetForNewSession();
    notifyListeners();
  });
}

// Defaulted here and not in the class, because unique_ptr needs the complete State type to destroy
// it.
ManagementProvider::~ManagementProvider() = default;
const std::vector<nlohmann::json>& ManagementProvider::trainingReport() const { return state_->trainingReport; }
ManagementProvider::LoadState ManagementProvider::trainingReportState() const { return state_->trainingReportState; }
const std::vector<nlohmann::json>& ManagementProvider::orders() const { return state_->orders; }
ManagementProvider::LoadState ManagementProvider::ordersState() const { return state_->ordersState; }
const std::vector<nlohmann::json>& ManagementProvider::products() const { return state_->products; }
ManagementProvider::LoadState ManagementProvider::productsState() const { return state_->productsState; }
const std::vector<std::shared_ptr<nlohmann::json>>& ManagementProvider::videos() const { return state_->videos; }
ManagementProvider::LoadState ManagementProvider::videosState() const { return state_->videosState; }
const std::vector<nlohmann::json>& ManagementProvider::employees() const { return state_->employees; }
ManagementProvider::LoadState ManagementProvider::employeesState() const { return state_->employeesState; }
const std::vector<nlohmann::json>& ManagementProvider::moderationReports() const { return state_->moderationReports; }
ManagementProvider::LoadState ManagementProvider::moderationReportsState() const {
  return state_->moderationReportsState;
}
const std::vector<nlohmann::json>& ManagementProvider::pendingApprovals() const { return state_->pendingApprovals; }
ManagementProvider::LoadState ManagementProvider::pendingApprovalsState() const {
  return state_->pendingApprovalsState;
}
const std::optional<nlohmann::json>& ManagementProvider::salesStats() const { return state_->salesStats; }
ManagementProvider::LoadState ManagementProvider::salesStatsState() const { return state_->salesStatsState; }
const std::optional<SsoConfigModel>& ManagementProvider::ssoConfig() const { return state_->ssoConfig; }
ManagementProvider::LoadState ManagementProvider::ssoConfigState() const { return state_->ssoConfigState; }
// Covers full loads and branding saves. A single fetch or an employee edit does not raise the
// count.
bool ManagementProvider::isLoading() const { return state_->running > 0; }
const std::optional<std::string>& ManagementProvider::error() const { return state_->error; }
const std::vector<std::string>& ManagementProvider::departments() const { return state_->departments; }
ManagementProvider::LoadState ManagementProvider::departmentsState() const { return state_->departmentsState; }
const std::vector<std::string>& ManagementProvider::regions() const { return state_->regions; }
ManagementProvider::LoadState ManagementProvider::regionsState() const { return state_->regionsState; }

http::Headers ManagementProvider::tokenHeaders() const { return api_.getHeaders(auth_.getToken()); }

// Adds the current API key to the token. With no key in use nullopt is passed, not an empty text.
http::Headers ManagementProvider::tenantHeaders() const {
  std::optional<std::string> key;
  if (!auth_.currentApiKey().empty()) key = auth_.currentApiKey();
  return api_.getHeaders(auth_.getToken(), key);
}

// ---- Full load ----------------------------------------------------------------

async::Task<void> ManagementProvider::loadAllData() {
  // Watches the lifetime alone and takes no ticket: after a change of session this load must still
  // lower `running`, or isLoading() would stay true.
  async::LifetimeToken::Weak alive = state_->lifetime.weak();
  // Raised before the notification, so listeners called by it already see isLoading() as true.
  ++state_->running;
  state_->error.reset();
  notifyListeners();
  try {
    const AppConfig config = auth_.configNotifier().value();
    const std::string role = auth_.currentUser() ? auth_.currentUser()->role() : std::string();
    const std::optional<std::string>& company = auth_.companyId();
    // Managers and admins always pass; anyone else needs a real company. Example: another role
    // with company "acme" passes, but with no company, an empty one or "default" no read is
    // started.
    const bool open = role == "manager" || role == "admin" || (company && !company->empty() && *company != "default");
    if (open) {
      // Started one after the other without waiting, so they run side by side.
      std::vector<async::Task<void>> reads;
      // Reads for a feature that is switched off are not started, so their LoadState stays what it
      // was.
      if (config.enableTrainingProgress()) {
        reads.push_back(fetchReport());
        reads.push_back(fetchPendingApprovals());
      }
      if (config.enableShoppableLink()) {
        reads.push_back(fetchSalesData());
        reads.push_back(fetchCatalog());
      }
      reads.push_back(fetchEmployees());
      reads.push_back(fetchVideos());
      reads.push_back(fetchModerationReports());
      reads.push_back(fetchDepartmentsAndRegions());
      reads.push_back(fetchSsoConfig());
      // The one read that depends on the role: a manager's load leaves it out.
      if (role == "admin") reads.push_back(fetchLrsConfig());
      for (async::Task<void>& read : reads) {
        // The reads are already running, so waiting for them in order costs about as long as the
        // slowest one. Each catches its own exceptions, so a failed read does not keep the others
        // from being awaited.
        co_await read;
        // The provider may have been destroyed during the wait, and then neither state_ nor the
        // listeners may be touched.
        if (!alive.alive()) co_return;
      }
    }
  } catch (const std::exception& e) {
    if (!alive.alive()) co_return;
    logConsoleFailure("Error in loadAllData: ", e);
  }
  if (!alive.alive()) co_return;
  // Reached after success, after a logged failure and when no read was allowed, so each increment
  // above is matched once while the provider lives.
  --state_->running;
  notifyListeners();
}

// ---- Direct reads ---------------------------------------------------------------

async::Task<void> ManagementProvider::fetchEmployees() {
  // Taken before the request is sent. By the time co_await resumes, the session may have changed
  // or the provider may be gone, so state_ is used again only after valid() has said yes. The
  // other fetches follow the same pattern.
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("GET", api_.baseUrl() + "/auth/company/users");
    request.headers = tenantHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (!ticket.valid()) co_return;
    if (reply.status() == 200) {
      // The list is read into a local first. If that throws, the employees already held stay as
      // they are and only the state turns to Failed.
      Json list = reply.jsonList();
      state_->employees = objectsOf(std::move(list));
      state_->employeesState = LoadState::Loaded;
      notifyListeners();
      // Success leaves here. Any other status, and any caught exception, falls through to the
      // shared failure steps at the end.
      co_return;
    }
  } catch (const std::exception& e) {
    // The check is repeated in the handler, because the exception may come from the co_await
    // itself, after the session or the provider has gone.
    if (!ticket.valid()) co_return;
    logConsoleFailure("Error fetching employees: ", e);
  }
  state_->employeesState = LoadState::Failed;
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchModerationReports() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("GET", api_.reportsUrl());
    request.headers = tenantHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (!ticket.valid()) co_return;
    if (reply.status() == 200) {
      Json list = reply.jsonList();
      state_->moderationReports = objectsOf(std::move(list));
      state_->moderationReportsState = LoadState::Loaded;
      notifyListeners();
      co_return;
    }
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logConsoleFailure("Error fetching reports: ", e);
  }
  // Reached by a refusal as well as by an exception; a refusal is not logged. The reports read
  // earlier stay available.
  state_->moderationReportsState = LoadState::Failed;
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchSsoConfig() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("GET", api_.baseUrl() + "/auth/sso/config");
    // Sent with the token alone, without the tenant's API key that the employee and report reads
    // add.
    request.headers = tokenHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (!ticket.valid()) co_return;
    if (reply.status() == 200) {
      Json body = reply.jsonObject();
      if (body.contains("scimToken") && body["scimToken"].is_string()) {
        // Registered with the log before the body is decoded, so the token is already known there
        // if a later step fails and logs.
        log::addSecret(body["scimToken"].get<std::string>());
      }
      state_->ssoConfig = SsoConfigModel::fromJson(body);
      state_->ssoConfigState = LoadState::Loaded;
      notifyListeners();
      co_return;
    }
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logSecretReplyFailure("Error fetching SSO config: ", e);
  }
  // Settings read earlier are kept, including a SCIM token, which generateScimToken() and
  // updateSsoConfig() carry over.
  state_->ssoConfigState = LoadState::Failed;
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchLrsConfig() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("GET", api_.baseUrl() + "/api/b2b/lrs");
    request.headers = tokenHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    // A refusal ends the read quietly: there is no LoadState for this configuration that could
    // show it.
    if (!ticket.valid() || reply.status() != 200) co_return;
    Json body = reply.jsonObject();
    if (body.contains("authPassword") && body["authPassword"].is_string()) {
      // Registered before fromJson(), whose failure would be logged.
      log::addSecret(body["authPassword"].get<std::string>());
    }
    // Read to check its types; no console view keeps it.
    LrsConfigModel checked = LrsConfigModel::fromJson(body);
    (void)checked;
    notifyListeners();
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logSecretReplyFailure("Error fetching LRS config: ", e);
  }
}

async::Task<void> ManagementProvider::fetchDepartmentsAndRegions() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    // The two lists are read one after the other, and listeners are told once, after the second,
    // so views see both change together.
    http::Request first("GET", api_.baseUrl() + "/api/b2b/company/departments");
    first.headers = tenantHeaders();
    http::Response departments = co_await client_.send(std::move(first));
    if (!ticket.valid()) co_return;
    if (auto names = consoleNamesOf(departments)) {
      // Written as soon as it arrives, so a failure of the regions read below does not lose it.
      state_->departments = std::move(*names);
      state_->departmentsState = LoadState::Loaded;
    } else {
      // A refusal here does not stop the method: the regions are still asked for, and the names
      // held before stay.
      state_->departmentsState = LoadState::Failed;
    }
    http::Request second("GET", api_.baseUrl() + "/api/b2b/company/regions");
    second.headers = tenantHeaders();
    http::Response regions = co_await client_.send(std::move(second));
    if (!ticket.valid()) co_return;
    if (auto names = consoleNamesOf(regions)) {
      state_->regions = std::move(*names);
      state_->regionsState = LoadState::Loaded;
    } else {
      state_->regionsState = LoadState::Failed;
    }
    notifyListeners();
    co_return;
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logConsoleFailure("Error fetching departments and regions: ", e);
  }
  // The departments may have been read before the failure.
  if (state_->departmentsState != LoadState::Loaded) state_->departmentsState = LoadState::Failed;
  // An exception on either read means that no new regions arrived. Example: departments answered
  // and the regions request broke off, which leaves Loaded for the first and Failed for the
  // second.
  state_->regionsState = LoadState::Failed;
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchReport() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("GET", api_.trainingAnalyticsUrl());
    request.headers = tenantHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (!ticket.valid()) co_return;
    if (reply.status() == 200) {
      Json list = reply.jsonList();
      state_->trainingReport = objectsOf(std::move(list));
      state_->trainingReportState = LoadState::Loaded;
    } else {
      // A refusal explains itself in an object; any other body is a failure
      // of the exchange, said as one.
      if (!reply.json().is_object()) throw std::runtime_error("the refusal is not a JSON object");
      // If the refusal's text cannot be read, this throws into the handler below, and the user
      // sees the connection error text instead.
      state_->error = consoleRefusalText(reply, kReportFailedText);
      state_->trainingReportState = LoadState::Failed;
    }
    notifyListeners();
    co_return;
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    // Unlike the other reads, this one puts its failure in State::error for the views and does not
    // log it. The text is the prefix followed by the exception's own message.
    state_->error = std::string(kConnectionErrorPrefix) + e.what();
  }
  state_->trainingReportState = LoadState::Failed;
  notifyListeners();
}

// ---- Reads through the video and shop services -----------------------------------

async::Task<void> ManagementProvider::fetchVideos() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    // The service gets this provider's client and answers with nullopt when it has no list, which
    // counts as a failure here.
    std::optional<Json> list = co_await videos_.readCompanyVideos(&client_);
    if (!ticket.valid()) co_return;
    if (list) {
      // The new records are built aside and put in place in one move, so the old list stays whole
      // until then.
      std::vector<std::shared_ptr<Json>> records;
      records.reserve(list->size());
      for (Json& element : *list) records.push_back(std::make_shared<Json>(std::move(element)));
      state_->videos = std::move(records);
      state_->videosState = LoadState::Loaded;
      notifyListeners();
      co_return;
    }
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logConsoleFailure("Error fetching videos: ", e);
  }
  state_->videosState = LoadState::Failed;
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchCatalog() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    Json list = co_await ecommerce_.getProducts(&client_);
    if (!ticket.valid()) co_return;
    // Elements are moved out of the reply. Listeners are told once at the end, for success and
    // failure alike.
    state_->products = objectsOf(std::move(list));
    state_->productsState = LoadState::Loaded;
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logConsoleFailure("Error fetching catalog: ", e);
    state_->productsState = LoadState::Failed;
  }
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchSalesData() {
  const ConsoleTicket ticket = state_->ticket();
  // Both reads run at once and each keeps its own outcome: a failed orders
  // read does not skip the statistics, and a failure keeps what was held.
  async::Task<Json> ordersRead = ecommerce_.getAdminOrders(client_);
  // Started before the orders are awaited; starting it after that await would make the two reads
  // run in turn.
  async::Task<Json> statsRead = ecommerce_.getAdminStats(client_);
  std::optional<Json> orders;
  std::optional<Json> stats;
  try {
    orders = co_await ordersRead;
  } catch (const std::exception& e) {
    // There is no early return here, even when the ticket is no longer valid: the statistics read
    // is under way and is still awaited below.
    if (ticket.valid()) logConsoleFailure("Error fetching sales data: ", e);
  }
  try {
    stats = co_await statsRead;
  } catch (const std::exception& e) {
    if (ticket.valid()) logConsoleFailure("Error fetching sales data: ", e);
  }
  // One check after both waits is enough, since nothing above writes to State.
  if (!ticket.valid()) co_return;
  if (orders) state_->orders = objectsOf(std::move(*orders));
  // Moving the content out leaves the optional engaged, so testing `orders` after the move still
  // tells whether the read succeeded. The same holds for `stats` below.
  state_->ordersState = orders ? LoadState::Loaded : LoadState::Failed;
  if (stats) state_->salesStats = std::move(*stats);
  state_->salesStatsState = stats ? LoadState::Loaded : LoadState::Failed;
  notifyListeners();
}

async::Task<void> ManagementProvider::fetchPendingApprovals() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    Json list = co_await ecommerce_.getPendingApprovals(client_);
    if (!ticket.valid()) co_return;
    // Replaces the whole list, so orders that moderateOrder() took out return only if the server
    // still lists them.
    state_->pendingApprovals = objectsOf(std::move(list));
    state_->pendingApprovalsState = LoadState::Loaded;
  } catch (const std::exception& e) {
    if (!ticket.valid()) co_return;
    logConsoleFailure("Error fetching pending approvals: ", e);
    state_->pendingApprovalsState = LoadState::Failed;
  }
  notifyListeners();
}

// ---- Employees --------------------------------------------------------------------

async::Task<bool> ManagementProvider::updateEmployee(std::string employeeId, std::string role,
                                                     std::optional<std::string> department,
                                                     std::optional<std::string> region) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Url url(api_.baseUrl());
    url.path("/api/b2b/employees").segment(employeeId);
    http::Request request("PUT", url.str());
    request.headers = tokenHeaders();
    nlohmann::ordered_json body;
    body["role"] = role;
    // Department and region are sent only when given. An absent value leaves the key out of the
    // body, while an empty text is sent as one.
    if (department) body["department"] = *department;
    if (region) body["region"] = *region;
    request.setJson(std::move(body));
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() != 200) co_return false;
    // The server has accepted the change, so the caller gets true although this session's data is
    // no longer there to edit. The other edits answer in the same way.
    if (!ticket.valid()) co_return true;
    auto& employees = state_->employees;
    auto found =
        std::find_if(employees.begin(), employees.end(), [&](const Json& e) { return sameEmployeeId(e, employeeId); });
    // An employee missing from the held list is no error: nothing changes locally and the result
    // is still true.
    if (found != employees.end()) {
      // The edit is made on a copy, so the held record never shows a half-finished change if one
      // of the assignments throws.
      Json edited = *found;
      edited["role"] = role;
      if (department) edited["department"] = *department;
      if (region) edited["region"] = *region;
      *found = std::move(edited);
      // The edit may have brought in a new department or region, so the name lists are read again.
      // The caller is not kept waiting for it, and State::tasks owns the running read.
      state_->tasks.spawn(fetchDepartmentsAndRegions());
      notifyListeners();
    }
    co_return true;
  } catch (const std::exception& e) {
    // Logging needs no session data, so a failure is reported after a change of session too, but
    // not once the provider is gone.
    if (ticket.alive.alive()) logConsoleFailure("Error updating employee: ", e);
  }
  co_return false;
}

async::Task<bool> ManagementProvider::updateEmployeeRole(std::string employeeId, std::string role) {
  co_return co_await updateEmployee(std::move(employeeId), std::move(role));
}

async::Task<bool> ManagementProvider::removeEmployee(std::string employeeId) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Url url(api_.baseUrl());
    url.path("/api/b2b/employees").segment(employeeId);
    http::Request request("DELETE", url.str());
    request.headers = tokenHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() != 200) co_return false;
    if (!ticket.valid()) co_return true;
    // Does nothing when the employee is not in the list; the ids are compared as text, so a
    // numeric id is found as well.
    std::erase_if(state_->employees, [&](const Json& e) { return sameEmployeeId(e, employeeId); });
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logConsoleFailure("Error deleting employee: ", e);
  }
  co_return false;
}

// Sends the CSV, then reads employees and names again before it answers. nullopt stands for
// failure, while a null JSON value means that the import was applied but its reply could not be
// read.
async::Task<std::optional<nlohmann::json>> ManagementProvider::importEmployeesCsv(std::string csv) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("POST", api_.bulkUpdateEmployeesUrl());
    request.headers = tokenHeaders();
    nlohmann::ordered_json body;
    body["csv"] = std::move(csv);
    request.setJson(std::move(body));
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    // The backend applied the import: a body that is not an object (or not
    // JSON at all) is still a success, only without counts.
    Json decoded;
    // Has its own handler because the outer one returns nullopt, which would report an applied
    // import as failed.
    try {
      decoded = reply.json();
    } catch (const std::exception& e) {
      logConsoleFailure("Error importing employees CSV: ", e);
    }
    // With the session changed or the provider gone there is nothing to reload, but the import's
    // outcome is still passed on.
    if (!ticket.valid()) co_return decoded;
    async::Task<void> employees = fetchEmployees();
    co_await employees;
    // Checked before the next member call, which needs a living provider. A mere change of session
    // does not stop here, since the next fetch takes a ticket of its own.
    if (!ticket.alive.alive()) co_return std::nullopt;
    async::Task<void> names = fetchDepartmentsAndRegions();
    co_await names;
    co_return decoded;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logConsoleFailure("Error importing employees CSV: ", e);
  }
  co_return std::nullopt;
}

// ---- SSO and SCIM -----------------------------------------------------------------

async::Task<bool> ManagementProvider::updateSsoConfig(bool enabled, std::string providerType, std::string entryPoint,
                                                      std::string issuer, std::string cert) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/sso/config");
    request.headers = tokenHeaders();
    nlohmann::ordered_json body;
    body["enabled"] = enabled;
    body["providerType"] = providerType;
    body["entryPoint"] = entryPoint;
    body["issuer"] = issuer;
    body["cert"] = cert;
    request.setJson(std::move(body));
    http::Response reply = co_await client_.send(std::move(request));
    // A refusal gives false without a log entry; held settings and their state stay as they were.
    if (reply.status() != 200) co_return false;
    Json data = reply.jsonObject();
    if (!data.contains("ssoConfig") || !data["ssoConfig"].is_object()) {
      throw std::runtime_error("the reply holds no ssoConfig object");
    }
    const Json& saved = data["ssoConfig"];
    // The server's version of a field wins over what was sent. Example: with issuer "a" sent, a
    // reply holding "b" gives "b", a missing or null issuer gives "a", and a number throws, so the
    // method returns false.
    auto text = [&saved](const char* key, std::string sent) {
      if (!saved.contains(key) || saved[key].is_null()) return sent;
      if (!saved[key].is_string()) throw std::runtime_error(std::string("ssoConfig.") + key + " is not a text");
      return saved[key].get<std::string>();
    };
    SsoConfigModel::Fields fields;
    if (saved.contains("enabled") && !saved["enabled"].is_null()) {
      if (!saved["enabled"].is_boolean()) throw std::runtime_error("ssoConfig.enabled is not a flag");
      fields.enabled = saved["enabled"].get<bool>();
    } else {
      // Same rule as for the texts: without a value in the reply, the flag that was sent is taken
      // as saved.
      fields.enabled = enabled;
    }
    fields.providerType = text("providerType", providerType);
    fields.entryPoint = text("entryPoint", entryPoint);
    fields.issuer = text("issuer", issuer);
    fields.cert = text("cert", cert);
    // Comes after the reply has been checked, so an unreadable reply gives false even when the
    // session has changed meanwhile.
    if (!ticket.valid()) co_return true;
    // The model is replaced as a whole and the token is not read from this reply, so it has to be
    // carried over or saving the settings would drop it.
    if (state_->ssoConfig) fields.scimToken = state_->ssoConfig->scimToken();
    state_->ssoConfig = SsoConfigModel(std::move(fields));
    state_->ssoConfigState = LoadState::Loaded;
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logSecretReplyFailure("Error updating SSO config: ", e);
  }
  co_return false;
}

async::Task<std::optional<std::string>> ManagementProvider::generateScimToken() {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Request request("POST", api_.baseUrl() + "/auth/sso/scim-token");
    request.headers = tokenHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() != 200) co_return std::nullopt;
    Json data = reply.jsonObject();
    std::optional<std::string> token;
    // A reply without a token, or with null, is no exception: the method returns nullopt, just as
    // for a refusal, and the held settings are not touched.
    if (data.contains("scimToken") && !data["scimToken"].is_null()) {
      if (!data["scimToken"].is_string()) throw std::runtime_error("scimToken is not a text");
      token = data["scimToken"].get<std::string>();
      log::addSecret(*token);
    }
    // The server revoked the former token: keep the new one even when no settings were read.
    if (token && ticket.valid()) {
      // Starts from the held settings so that only the token changes, or from default fields when
      // there are none. ssoConfigState is left alone, because the settings themselves were not
      // read here.
      SsoConfigModel::Fields fields = state_->ssoConfig ? state_->ssoConfig->fields() : SsoConfigModel::Fields{};
      fields.scimToken = token;
      state_->ssoConfig = SsoConfigModel(std::move(fields));
      notifyListeners();
    }
    // Returned even if the session has changed; in that case the token is not stored, so the
    // caller has the only copy here.
    co_return token;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logSecretReplyFailure("Error generating SCIM token: ", e);
  }
  co_return std::nullopt;
}

// ---- Branding ---------------------------------------------------------------------

async::Task<bool> ManagementProvider::updateCompanyBranding(std::string appName, std::string primaryColor,
                                                            std::vector<std::string> allowedTags,
                                                            std::optional<std::string> logoLight,
                                                            std::optional<std::string> logoDark) {
  const ConsoleTicket ticket = state_->ticket();
  // Shares the counter with loadAllData(), so a save that ends during a full load does not switch
  // the loading flag off.
  ++state_->running;
  state_->error.reset();
  notifyListeners();
  bool saved = false;
  std::optional<std::string> failure;
  try {
    http::Request request("PUT", api_.baseUrl() + "/api/b2b/company/branding");
    request.headers = tokenHeaders();
    nlohmann::ordered_json body;
    body["appName"] = appName;
    body["primaryColor"] = primaryColor;
    body["allowedTags"] = allowedTags;
    // A missing logo is sent as an explicit null and not left out, so both logo keys are in the
    // body every time.
    body["logoLight"] = logoLight ? nlohmann::ordered_json(*logoLight) : nlohmann::ordered_json();
    body["logoDark"] = logoDark ? nlohmann::ordered_json(*logoDark) : nlohmann::ordered_json();
    request.setJson(std::move(body));
    http::Response reply = co_await client_.send(std::move(request));
    // Returns without lowering `running`, since the counter went away with State.
    if (!ticket.alive.alive()) co_return false;
    if (reply.status() == 200) {
      Json data = reply.json();
      // The configuration may come under "config" or be the reply itself. Example: {"config":
      // {"app_name": "X"}} and {"app_name": "X"} lead to the same result.
      Json config = data.is_object() && data.contains("config") && !data["config"].is_null() ? data["config"] : data;
      if (!config.is_object()) throw std::runtime_error("the configuration is not an object");
      // Another tenant's configuration never replaces the one in use.
      if (ticket.valid()) auth_.configNotifier().setValue(overlayConsoleConfig(auth_.configNotifier().value(), config));
      saved = true;
    } else {
      // Kept in a local until the end, where the ticket decides whether it may be shown.
      failure = consoleRefusalText(reply, kBrandingFailedText);
    }
  } catch (const std::exception& e) {
    if (!ticket.alive.alive()) co_return false;
    failure = std::string(kConnectionErrorPrefix) + e.what();
  }
  // A failure from a former session is not shown in the new one, but the counter below belongs to
  // the provider and has to be lowered in either case.
  if (failure && ticket.valid()) state_->error = std::move(failure);
  --state_->running;
  notifyListeners();
  co_return saved;
}

// Reports failure by throwing, after logging it, where most edits here return a flag. It reads and
// writes nothing in State, so it needs no ticket.
async::Task<nlohmann::json> ManagementProvider::getBrandingUploadIntent(std::string contentType) {
  try {
    http::Url url(api_.baseUrl());
    url.path("/api/b2b/company/branding/upload-intent").query("contentType", contentType);
    http::Request request("GET", url.str());
    request.headers = tokenHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() == 200) co_return reply.jsonObject();
    std::string message = kUploadIntentFailedText;
    // The inner handler swallows a refusal that cannot be read, so the caller gets the fixed text
    // and not a parsing error.
    try {
      message = consoleRefusalText(reply, kUploadIntentFailedText);
    } catch (const std::exception&) {
      // An unreadable refusal keeps the fixed text.
    }
    // Thrown inside the outer try, so the handler just below logs it before it reaches the caller.
    throw std::runtime_error(message);
  } catch (const std::exception& e) {
    log::error(std::string("Error getBrandingUploadIntent: ") + e.what());
    // A bare throw passes on the same exception with its original type.
    throw;
  }
}

async::Task<void> ManagementProvider::uploadLogoToR2(std::string uploadUrl, std::string bytes,
                                                     std::string contentType) {
  try {
    // Goes to the presigned address with none of the API headers: the query in the address
    // authorizes the upload, so the session token is not sent along.
    http::Request request("PUT", uploadUrl);
    request.setBody(std::move(bytes), contentType);
    request.transfer = true;
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() == 200 || reply.status() == 201) co_return;
    std::string text;
    try {
      // If the body cannot be turned into text, its raw bytes are used, so the status and the
      // answer still reach the message.
      text = reply.text();
    } catch (const std::exception&) {
      text = reply.body();
    }
    // Example: status 403 with the body "expired" becomes "HTTP 403: expired".
    throw std::runtime_error("HTTP " + std::to_string(reply.status()) + ": " + text);
  } catch (const std::exception& e) {
    // The message may quote the address, so it is replaced before the text goes to the log.
    log::error("Error uploadLogoToR2: " + withoutUploadAddress(e.what(), uploadUrl));
    throw;
  }
}

// ---- Moderation, videos and orders -------------------------------------------------

async::Task<bool> ManagementProvider::dismissReport(std::string reportId) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    http::Url url(api_.reportsUrl());
    // The report's id becomes the last segment of the same address that fetchModerationReports()
    // reads.
    url.segment(reportId);
    http::Request request("DELETE", url.str());
    request.headers = tenantHeaders();
    http::Response reply = co_await client_.send(std::move(request));
    if (reply.status() != 200) co_return false;
    if (!ticket.valid()) co_return true;
    // The report is dropped locally, which spares a new read. The id is compared as a JSON text,
    // not through a conversion as for employees.
    std::erase_if(state_->moderationReports,
                  [&](const Json& r) { return r.is_object() && r.contains("_id") && r["_id"] == reportId; });
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logConsoleFailure("Error dismissing report: ", e);
  }
  co_return false;
}

async::Task<bool> ManagementProvider::removeVideoFromModeration(std::string videoId) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    // A copy is handed over because `videoId` is needed again after the wait, to find the reports.
    std::string id = videoId;
    bool deleted = co_await videos_.deleteVideo(std::move(id), &client_);
    if (!deleted) co_return false;
    if (!ticket.valid()) co_return true;
    // One video can have several reports, and all the held ones that name it go at once, since the
    // video they refer to has been deleted.
    std::erase_if(state_->moderationReports,
                  [&](const Json& r) { return r.is_object() && r.contains("videoId") && r["videoId"] == videoId; });
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logConsoleFailure("Error removing video from moderation: ", e);
  }
  co_return false;
}

async::Task<bool> ManagementProvider::deleteBatchVideos(std::vector<std::string> publicIds) {
  // An empty selection sends nothing and counts as not done.
  if (publicIds.empty()) co_return false;
  const ConsoleTicket ticket = state_->ticket();
  try {
    // The service gets its own copy, since the ids are compared with the held records after the
    // wait.
    std::vector<std::string> ids = publicIds;
    bool deleted = co_await videos_.deleteBatchVideos(std::move(ids), &client_);
    if (!deleted) co_return false;
    if (!ticket.valid()) co_return true;
    std::erase_if(state_->videos, [&](const std::shared_ptr<Json>& v) {
      // Returning false keeps the record: one without a text public_id cannot be matched, so it
      // stays in the list.
      if (!v || !v->is_object() || !v->contains("public_id") || !(*v)["public_id"].is_string()) return false;
      const std::string id = (*v)["public_id"].get<std::string>();
      return std::find(publicIds.begin(), publicIds.end(), id) != publicIds.end();
    });
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logConsoleFailure("Error deleting batch videos: ", e);
  }
  co_return false;
}

async::Task<bool> ManagementProvider::moderateOrder(std::string orderId, std::string status,
                                                    std::optional<std::string> rejectionReason) {
  const ConsoleTicket ticket = state_->ticket();
  try {
    std::string id = orderId;
    // Success means that the call did not throw; the content of the reply is not looked at.
    // `orderId` was copied above because the search below still needs it.
    Json reply =
        co_await ecommerce_.moderateOrder(std::move(id), std::move(status), client_, std::move(rejectionReason));
    (void)reply;
    if (!ticket.valid()) co_return true;
    // The order leaves the pending list whatever status was sent, so approval and rejection are
    // handled alike.
    std::erase_if(state_->pendingApprovals,
                  [&](const Json& o) { return o.is_object() && o.contains("_id") && o["_id"] == orderId; });
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (ticket.alive.alive()) logConsoleFailure("Error moderating order: ", e);
  }
  co_return false;
}

}  // namespace quorlen::app
