/*
 * Turns the health service's JSON report into display data: component cards, incident rows and a
 * one-line summary of what is not up. Small readers in the unnamed namespace absorb missing keys,
 * nulls and wrong types, so the public functions work with defaults instead of checking each
 * level. The cards and the summary take their states from the same helper and therefore agree on
 * them. Nothing is kept between calls.
 */
#include "app/console/health_report.h"

#include <glibmm/ustring.h>

#include "app/console/time_series_plot.h"
#include "platform/ui/theme/colors.h"

namespace quorlen::app::health_report {

using nlohmann::json;

namespace {

constexpr ui::Color kHealthGreen{0xFF4CAF50};
constexpr ui::Color kHealthRed{0xFFF44336};
constexpr ui::Color kHealthAmber{0xFFFFC107};

// Yields a shared empty object when the parent or the value is not an object, so lookups can be
// chained without checks. Otherwise the reference points into the parent, and callers may hold it
// only while the report lives unchanged.
const json& healthObject(const json& parent, const char* key) {
  static const json empty = json::object();
  if (!parent.is_object()) return empty;
  auto it = parent.find(key);
  return it != parent.end() && it->is_object() ? *it : empty;
}

// The presence of the first key decides, not its type. With "cache" null and "redis" filled in,
// the result is the empty object and "redis" is not consulted.
const json& healthObjectEither(const json& parent, const char* key, const char* other) {
  if (parent.is_object()) {
    auto it = parent.find(key);
    if (it != parent.end()) return healthObject(parent, key);
  }
  return healthObject(parent, other);
}

// Missing and null both give nullopt, which lets callers add value_or defaults. Values that are
// not strings come back as their JSON text, so the number 12 reads "12".
std::optional<std::string> healthText(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string upper(const std::string& text) { return Glib::ustring(text).uppercase().raw(); }

// Accepts JSON numbers only; the string "120" gives nullopt and sends the caller on to its next
// fallback.
std::optional<double> healthNumber(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

struct Statuses {
  std::string database, cache, storage, ai;
};

// The defaults differ on purpose of display: a database or cache without a status counts as DOWN,
// storage and AI without one as UP. An empty report thus gives DOWN, DOWN, UP, UP. Upper-casing
// lets callers compare against "UP" whatever case the report uses.
Statuses statusesOf(const json& report) {
  const json& checks = healthObject(report, "checks");
  return Statuses{upper(healthText(healthObjectEither(checks, "database", "mongodb"), "status").value_or("DOWN")),
                  upper(healthText(healthObjectEither(checks, "cache", "redis"), "status").value_or("DOWN")),
                  upper(healthText(healthObject(checks, "storage"), "status").value_or("UP")),
                  upper(healthText(healthObject(checks, "ai"), "status").value_or("UP"))};
}

}  // namespace

// The cards come in a fixed order and all six are present even for an empty report, filled with
// the fallback texts.
std::vector<ComponentCard> componentCards(const json& report) {
  const json& checks = healthObject(report, "checks");
  const json& database = healthObjectEither(checks, "database", "mongodb");
  const json& cache = healthObjectEither(checks, "cache", "redis");
  const json& system = healthObject(checks, "system");
  const json& storage = healthObject(checks, "storage");
  const json& ai = healthObject(checks, "ai");
  const json& alerts = healthObject(checks, "alerts");
  const Statuses status = statusesOf(report);
  std::vector<ComponentCard> cards;

  std::string dbDetail = "Conexão ativa e replica set operacional";
  if (auto latency = healthText(database, "latencyMs")) dbDetail += " (" + *latency + " ms)";
  cards.push_back({"Banco de Dados Principal (MongoDB)", status.database, dbDetail,
                   status.database == "UP" ? kHealthGreen : kHealthRed, "drive-harddisk-symbolic"});

  std::vector<std::string> parts = {"Provedor: " + healthText(cache, "provider").value_or("Redis Cache")};
  // A latency of 0 is left out of the line, as is a missing one; 3 gives "Latência: 3 ms".
  if (auto latency = healthText(cache, "latencyMs"); latency && *latency + " ms" != "0 ms")
    parts.push_back("Latência: " + *latency + " ms");
  if (auto hitRate = healthText(cache, "hitRate")) parts.push_back("Hit Rate: " + *hitRate);
  // Testing keys first guarantees that the member exists, which operator[] on a const object
  // requires. A numeric 0 is dropped, while 42 gives "42 chaves".
  if (auto keys = healthText(cache, "activeKeys");
      keys && !(cache["activeKeys"].is_number() && cache["activeKeys"].get<double>() == 0))
    parts.push_back(*keys + " chaves");
  if (auto memory = healthText(cache, "usedMemory"); memory && *memory != "N/A") parts.push_back("Memória: " + *memory);
  std::string cacheDetail;
  // The separator goes in only once something has been written, so the line never starts with a
  // bullet.
  for (const std::string& part : parts) cacheDetail += (cacheDetail.empty() ? "" : " • ") + part;
  cards.push_back({"Cache & Sessões (Redis)", status.cache, cacheDetail,
                   status.cache == "UP"         ? kHealthGreen
                   : status.cache == "DEGRADED" ? kHealthAmber
                                                : kHealthRed,
                   "media-flash-symbolic"});

  // The first numeric value wins: the system check's uptime, then the two top-level keys, then 0.
  // It is in seconds and divided by 60 for the card, so 5430 becomes 90.5 minutes.
  double seconds =
      healthNumber(system, "uptimeSeconds")
          .value_or(healthNumber(report, "uptime").value_or(healthNumber(report, "uptimeSeconds").value_or(0)));
  std::string memory = healthText(system, "memoryUsageMB")
                           .value_or(healthText(healthObject(report, "memory"), "heapUsed").value_or("N/A"));
  // The state and colour of this card are constants, not read from the report, and
  // componentsNotUp() has no entry for it.
  cards.push_back({"Processo Node.js Backend", "ONLINE",
                   "Uptime: " + time_series_plot::oneDecimal(seconds / 60) + " min | Memória Usada: " + memory + " MB",
                   ui::Color(0xFF2196F3), "network-server-symbolic"});

  // Any state other than UP is amber here and on the AI card, even DOWN; only the database and
  // cache cards turn red.
  cards.push_back({"Armazenamento & CDN (Storage)", status.storage,
                   "Provedor ativo: " + healthText(storage, "provider").value_or("CLOUDINARY / S3 / R2"),
                   status.storage == "UP" ? kHealthGreen : kHealthAmber, "folder-remote-symbolic"});
  cards.push_back({"Motor de IA Generativa", status.ai,
                   "Modelo: " + healthText(ai, "provider").value_or("Google Gemini Pro / Flash"),
                   status.ai == "UP" ? kHealthGreen : kHealthAmber, "starred-symbolic"});

  // The default list stands only when "channels" is missing or not an array. An empty array clears
  // it and leaves no names.
  std::string channels = "Console, Webhook";
  if (alerts.contains("channels") && alerts["channels"].is_array()) {
    channels.clear();
    for (const json& channel : alerts["channels"])
      channels += (channels.empty() ? "" : ", ") + (channel.is_string() ? channel.get<std::string>() : channel.dump());
  }
  cards.push_back({"Motor de Alertas & Telemetria RUM", "ATIVO",
                   "Canais ativos: " + channels + " | Telemetria RUM ativa", ui::Color(0xFF9C27B0),
                   "dialog-warning-symbolic"});
  return cards;
}

IncidentRow incidentRow(const json& incident) {
  IncidentRow row;
  row.severity = upper(healthText(incident, "severity").value_or("P1"));
  const bool critical = row.severity == "P0" || row.severity == "CRITICAL";
  // Only the JSON boolean true counts as resolved; 1 or "true" does not. The object test comes
  // first because incidentRow() accepts any JSON value and operator[] throws on a non-object.
  const bool resolved = row.severity == "RECOVERY" ||
                        (incident.is_object() && incident.contains("resolved") && incident["resolved"] == true);
  // Resolved is tested before critical, so a resolved P0 is green with the ok icon while its
  // severity text stays P0.
  if (resolved) {
    row.color = kHealthGreen;
    row.icon = "emblem-ok-symbolic";
  } else if (critical) {
    row.color = kHealthRed;
    row.icon = "dialog-error-symbolic";
  } else {
    row.color = ui::colors::orange;
    row.icon = "dialog-warning-symbolic";
  }
  row.component = healthText(incident, "component").value_or("Serviço");
  row.message = healthText(incident, "message").value_or("Evento registrado");
  Glib::ustring time = healthText(incident, "timestamp").value_or("");
  // Keeps an ISO timestamp up to its seconds: "YYYY-MM-DDTHH:MM:SS.sssZ" has 24 characters and
  // loses the last five. Glib::ustring counts characters, not bytes, so a multi-byte character is
  // never split. Shorter text passes whole, and no time zone is converted.
  if (time.size() > 19) time = time.substr(0, 19);
  std::string shown = time.raw();
  for (char& c : shown)
    if (c == 'T') c = ' ';
  row.time = shown;
  return row;
}

// An empty result means that all four components are UP; DEGRADED is listed just like DOWN. For an
// empty report the text names the database and the cache, both DOWN, joined by "; ".
std::string componentsNotUp(const json& report) {
  const Statuses status = statusesOf(report);
  // The entries point into the local status, which outlives the loop. The titles repeat those in
  // componentCards(), so a renamed card needs the same change here.
  const std::pair<const char*, const std::string*> named[] = {{"Banco de Dados Principal (MongoDB)", &status.database},
                                                              {"Cache & Sessões (Redis)", &status.cache},
                                                              {"Armazenamento & CDN (Storage)", &status.storage},
                                                              {"Motor de IA Generativa", &status.ai}};
  std::string problems;
  for (const auto& [title, state] : named) {
    if (*state == "UP") continue;
    problems += (problems.empty() ? "" : "; ") + std::string(title) + ": " + *state;
  }
  return problems;
}

}  // namespace quorlen::app::health_report
