#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class ContentFactoryService;
}

namespace quorlen::app {

// The course being prepared in the AI content factory: the generated script,
// whether a document is being processed, the last failure text and the state
// of the render request. Starts idle with no script; lives for the whole run,
// so the script survives the factory page closing.
//
// The script keeps every key the backend wrote, in its order; only the edit
// operations change it. A change of user or tenant forgets everything at
// once, and replies of calls started before it are dropped (those calls give
// false), so a script prepared in one tenant never renders into another.
class ContentFactoryProvider : public ui::ChangeNotifier {
 public:
  static constexpr const char* kIdle = "idle";
  static constexpr const char* kRendering = "rendering";
  static constexpr const char* kSuccess = "success";
  static constexpr const char* kError = "error";

  explicit ContentFactoryProvider(services::ContentFactoryService& factory);

  // Sends a document (standard Base64 and its media type); true when a script
  // is held afterwards. The script held before is dropped at once.
  async::Task<bool> uploadAndGenerateScript(std::string fileBase64, std::string mimeType);
  // Sends the held script for rendering; true when the backend accepted. No
  // script: false at once, nothing changes and nobody is notified.
  async::Task<bool> startAvatarRendering(std::string avatarId, std::string voiceStyle, std::string title);
  // Replace the presenter text of one scene / one whole question. Without a
  // script, its list, or with an index outside the list: nothing, no
  // notification. An edited question holds exactly "text", "options" and
  // "correctIndex".
  void updateSceneText(std::size_t index, std::string text);
  void updateQuizQuestion(std::size_t index, std::string text, std::vector<std::string> options,
                          std::int64_t correctIndex);
  // The options a question is rendered with: blank ones (cleared by the
  // admin, or the empty fields that pad the editor to four) left out, the
  // correct index moved with its option. None when fewer than two remain or
  // the option marked correct was blank; an index that marked no option
  // stays as it was.
  struct RenderedOptions {
    std::vector<std::string> options;
    std::int64_t correctIndex = 0;
  };
  static std::optional<RenderedOptions> renderedOptions(const std::vector<std::string>& options,
                                                        std::int64_t correctIndex);
  void reset();

  const std::optional<nlohmann::ordered_json>& script() const { return script_; }
  bool isProcessing() const { return isProcessing_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  // One of kIdle, kRendering, kSuccess, kError.
  const std::string& renderStatus() const { return renderStatus_; }

 private:
  void forgetSession();

  services::ContentFactoryService& factory_;
  std::optional<nlohmann::ordered_json> script_;
  bool isProcessing_ = false;
  std::optional<std::string> errorMessage_;
  std::string renderStatus_ = kIdle;
  // Bumped on every change of user or tenant; a call that sees another value
  // after its await belongs to the former session.
  std::uint64_t generation_ = 0;
  ui::ListenerHandle sessionListener_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
