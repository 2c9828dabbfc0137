/*
 * Holds one generated course and drives the two backend calls that create and render it. Each call
 * publishes a busy state, awaits the service, and checks that the object is alive and the
 * generation unchanged before it touches a member again. A session change bumps the generation, so
 * a reply from the former session is dropped without a notification. Edits go straight into the
 * held JSON, and listeners are told after each one.
 */
#include "app/creation/content_factory_provider.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/services/auth_service.h"
#include "app/creation/content_factory_service.h"
#include "platform/log/log.h"
#include "platform/text/text_trim.h"

namespace quorlen::app {

namespace {

constexpr const char* kFactoryDocumentFailure =
    "Falha ao processar documento. Certifique-se de que o arquivo é válido.";
constexpr const char* kFactoryRenderFailure = "Falha ao iniciar renderização na API de avatar.";

}  // namespace

ContentFactoryProvider::ContentFactoryProvider(services::ContentFactoryService& factory)
    : factory_(factory), sessionListener_(factory.auth().sessionChanges().addListener([this] { forgetSession(); })) {}

void ContentFactoryProvider::forgetSession() {
  // Calls in flight kept a copy of this number; after their await the mismatch makes them return
  // false and leave the fresh state alone.
  ++generation_;
  script_.reset();
  isProcessing_ = false;
  errorMessage_.reset();
  renderStatus_ = kIdle;
  notifyListeners();
}

void ContentFactoryProvider::reset() {
  isProcessing_ = false;
  script_.reset();
  errorMessage_.reset();
  renderStatus_ = kIdle;
  notifyListeners();
}

async::Task<bool> ContentFactoryProvider::uploadAndGenerateScript(std::string fileBase64, std::string mimeType) {
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  isProcessing_ = true;
  errorMessage_.reset();
  script_.reset();
  notifyListeners();
  std::optional<nlohmann::ordered_json> script;
  std::optional<std::string> failure;
  try {
    script = co_await factory_.generateScript(std::move(fileBase64), std::move(mimeType));
  } catch (const std::exception& e) {
    // Only a local is written here: the object may have gone during the await, so members wait for
    // the check below.
    failure = std::string("Erro de conexão: ") + e.what();
  }
  // The order matters: generation_ is a member and may be read only once the token has shown that
  // the object still exists.
  if (!alive.alive() || generation != generation_) co_return false;
  isProcessing_ = false;
  // An exception brings its own text; a reply without a script and without an exception gets the
  // fixed one.
  if (failure || !script) {
    errorMessage_ = failure ? *failure : std::string(kFactoryDocumentFailure);
    notifyListeners();
    co_return false;
  }
  script_ = std::move(script);
  notifyListeners();
  co_return true;
}

async::Task<bool> ContentFactoryProvider::startAvatarRendering(std::string avatarId, std::string voiceStyle,
                                                               std::string title) {
  if (!script_) co_return false;
  async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  renderStatus_ = kRendering;
  errorMessage_.reset();
  notifyListeners();
  // The service receives a copy, so the held script stays in place for the editor during and after
  // the request.
  nlohmann::ordered_json script = *script_;
  try {
    std::optional<nlohmann::json> reply = co_await factory_.renderAvatarVideo(std::move(avatarId), std::move(script),
                                                                              std::move(title), std::move(voiceStyle));
    if (!alive.alive() || generation != generation_) co_return false;
    // value() needs an object, hence the test before it. A missing "success" reads as null, and
    // neither null, 1 nor "true" equals the boolean true.
    const bool accepted = reply && reply->is_object() && reply->value("success", nlohmann::json()) == true;
    if (!accepted) {
      renderStatus_ = kError;
      errorMessage_ = kFactoryRenderFailure;
      notifyListeners();
      co_return false;
    }
    // The task id is not kept, but one that is not text means the reply is
    // not what was asked for.
    auto taskId = reply->find("taskId");
    if (taskId != reply->end() && !taskId->is_null() && !taskId->is_string()) {
      // Caught by the handler below, so this reply ends in kError like a failed request.
      throw std::runtime_error("\"taskId\" is not text: " + taskId->dump());
    }
    renderStatus_ = kSuccess;
    notifyListeners();
    co_return true;
  } catch (const std::exception& e) {
    if (!alive.alive() || generation != generation_) co_return false;
    renderStatus_ = kError;
    errorMessage_ = std::string("Erro ao enviar para renderização: ") + e.what();
    notifyListeners();
  }
  co_return false;
}

void ContentFactoryProvider::updateSceneText(std::size_t index, std::string text) {
  if (!script_ || !script_->is_object()) return;
  auto scenes = script_->find("scenes");
  if (scenes == script_->end() || !scenes->is_array() || index >= scenes->size()) return;
  nlohmann::ordered_json& scene = (*scenes)[index];
  if (scene.is_object()) {
    scene["avatarText"] = std::move(text);
  } else {
    // A scene that is no object cannot take a key, so it is replaced by an object holding just the
    // text.
    scene = nlohmann::ordered_json{{"avatarText", std::move(text)}};
  }
  notifyListeners();
}

void ContentFactoryProvider::updateQuizQuestion(std::size_t index, std::string text, std::vector<std::string> options,
                                                std::int64_t correctIndex) {
  if (!script_ || !script_->is_object()) return;
  auto quiz = script_->find("quiz");
  if (quiz == script_->end() || !quiz->is_array() || index >= quiz->size()) return;
  nlohmann::ordered_json question = nlohmann::ordered_json::object();
  question["text"] = std::move(text);
  question["options"] = std::move(options);
  question["correctIndex"] = correctIndex;
  (*quiz)[index] = std::move(question);
  notifyListeners();
}

std::optional<ContentFactoryProvider::RenderedOptions> ContentFactoryProvider::renderedOptions(
    const std::vector<std::string>& options, std::int64_t correctIndex) {
  RenderedOptions rendered;
  rendered.correctIndex = correctIndex;
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The sign is tested before the cast, so a negative index marks nothing. With {"A", "", "B"}
    // and index 2, the blank is skipped and "B" is marked while one option is already kept, which
    // makes the new index 1.
    const bool marked = correctIndex >= 0 && std::uint64_t(correctIndex) == i;
    if (text::trimBlanks(options[i]).empty()) {
      if (marked) return std::nullopt;
      continue;
    }
    if (marked) rendered.correctIndex = std::int64_t(rendered.options.size());
    rendered.options.push_back(options[i]);
  }
  if (rendered.options.size() < 2) return std::nullopt;
  return rendered;
}

}  // namespace quorlen::app
