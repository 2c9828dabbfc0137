/*
 * Sends three admin requests over HTTP and turns each outcome into a value the screen can show.
 * Each request takes the same path: it is built on the base address, sent through a client made
 * for that call, and counted as a success on status 200 alone. An exception on the way ends in the
 * method's own catch block, where problemOf words it. No result is kept between calls, so they can
 * run in any order.
 */
#include "app/console/operators_service.h"

#include <chrono>

#include "app/core/services/api_service.h"
#include "app/core/services/auth_service.h"
#include "platform/http/client.h"
#include "platform/http/decode_error.h"
#include "platform/http/error.h"
#include "platform/http/url.h"
#include "platform/log/log.h"

namespace quorlen::app {

using nlohmann::json;
using namespace std::chrono_literals;

// Keeps references only, so the three services must outlive this object and its unfinished
// requests.
OperatorsService::OperatorsService(services::ApiService& api, services::AuthService& auth, async::Clock& clock)
    : api_(api), auth_(auth), clock_(clock) {}

std::string OperatorsService::problemOf(const std::exception& error) {
  // The pointer form of the cast gives null for another exception type instead of throwing, so
  // such an error falls through to the last text.
  if (auto* failed = dynamic_cast<const http::Error*>(&error)) {
    switch (failed->kind()) {
      case http::Error::Kind::Timeout:
        return "o servidor não respondeu a tempo.";
      case http::Error::Kind::Network:
        return "não foi possível conectar ao servidor.";
      case http::Error::Kind::TooLarge:
        return "resposta grande demais.";
      default:
        return "a requisição não pôde ser enviada.";
    }
  }
  return "resposta inválida do servidor.";
}

async::Task<OperatorsService::Companies> OperatorsService::fetchCompaniesUsage() {
  Companies result;
  try {
    http::Request request("GET", api_.baseUrl() + "/api/admin/companies/usage");
    request.headers = api_.getHeaders(auth_.getToken());
    http::Client client(clock_);
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) {
      result.error = "Erro ao buscar dados: " + std::to_string(reply.status());
      co_return result;
    }
    json list = reply.jsonList();
    // Keys are registered before the list is handed out, so the log knows them before a caller can
    // print a record. An entry that isn't an object is passed over here but stays in the list.
    for (const json& company : list) {
      if (!company.is_object()) continue;
      auto key = company.find("apiKey");
      if (key != company.end() && key->is_string() && !key->get_ref<const std::string&>().empty())
        log::addSecret(key->get_ref<const std::string&>());
    }
    result.list = std::move(list);
  } catch (const std::exception& e) {
    result.error = "Erro de conexão: " + problemOf(e);
    log::warning("operators: companies usage read failed: " + problemOf(e));
  }
  co_return result;
}

async::Task<std::string> OperatorsService::saveLimits(std::string companyId, Limits limits) {
  if (companyId.empty()) co_return "Erro de conexão: empresa sem identificador.";
  try {
    http::Request request("PUT",
                          api_.baseUrl() + "/api/admin/companies/" + http::Url::encodeSegment(companyId) + "/limits");
    request.headers = api_.getHeaders(auth_.getToken());
    // All three limits go out on each call: a field the caller left alone is sent as -1.
    nlohmann::ordered_json body;
    body["maxSeats"] = limits.maxSeats;
    body["maxStorageGB"] = limits.maxStorageGB;
    body["maxAiTokens"] = limits.maxAiTokens;
    request.setJson(std::move(body));
    http::Client client(clock_);
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() != 200) co_return "Erro: " + std::to_string(reply.status());
  } catch (const std::exception& e) {
    co_return "Erro de conexão: " + problemOf(e);
  }
  co_return std::string();
}

// One field tells the outcome: 200 fills report, a 503 sets status to 503, an exception fills
// failure. If reading a 200 body throws, report stays empty and status stays 0.
async::Task<OperatorsService::Readiness> OperatorsService::fetchReadiness() {
  Readiness result;
  try {
    // A probe as a load balancer sends it: no header at all.
    http::Request request("GET", api_.baseUrl() + "/health/ready");
    request.timeout = 5s;
    http::Client client(clock_);
    http::Response reply = co_await client.send(std::move(request));
    if (reply.status() == 200)
      result.report = reply.jsonObject();
    else
      result.status = reply.status();
  } catch (const std::exception& e) {
    result.failure = problemOf(e);
  }
  co_return result;
}

}  // namespace quorlen::app
