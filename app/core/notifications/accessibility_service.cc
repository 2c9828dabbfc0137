/*
 * Fetches subtitle text over HTTP and turns failures into a log line and nullopt. Both public
 * calls go to load and differ in their log wording alone. Decoding runs inside the same try block
 * as the request, so malformed text ends like a failed connection.
 */
#include "app/core/notifications/accessibility_service.h"

#include <exception>

#include "app/core/telemetry/redacted_text.h"
#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/http/text_decoder.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

std::string subtitleText(const http::Response& response) {
  if (response.mediaType() == "text/vtt" && !response.charset()) return http::TextDecoder::decodeUtf8(response.body());
  return response.text();
}

}  // namespace

async::Task<std::optional<std::string>> AccessibilityService::loadSubtitles(std::string url) {
  return load(std::move(url), "Failed to load subtitles from ", "Error loading subtitles from ");
}

async::Task<std::optional<std::string>> AccessibilityService::loadDescriptiveSubtitles(std::string url) {
  return load(std::move(url), "Failed to load sdh subtitles from ", "Error loading sdh subtitles from ");
}

async::Task<std::optional<std::string>> AccessibilityService::load(std::string url, std::string failedPrefix,
                                                                   std::string errorPrefix) {
  std::string failure;
  try {
    http::Client client;
    // The address is copied, not moved, because both log messages below still need it.
    http::Request request("GET", url);
    auto fetching = client.send(std::move(request));
    const http::Response response = co_await fetching;
    // Other statuses, including further 2xx ones such as 204, are logged as a warning and give
    // nullopt.
    if (response.status() == 200) co_return subtitleText(response);
    log::warning(failedPrefix + RedactedText::of(url) + ": " + std::to_string(response.status()));
    co_return std::nullopt;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  // The exception text is redacted as well, since it may quote the address.
  log::error(errorPrefix + RedactedText::of(url) + ": " + RedactedText::of(failure));
  co_return std::nullopt;
}

}  // namespace quorlen::app
