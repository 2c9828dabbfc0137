#pragma once

#include <deque>
#include <memory>

#include "platform/services/file_chooser.h"

namespace quorlen::services {

// Answers dialogs from a queue, in call order, and records what each call
// asked for. An empty answer, or an empty queue, means the user cancelled.
class FakeFileChooser final : public FileChooser {
 public:
  struct OpenRequest {
    OpenFileOptions options;
    bool multiple = false;
  };

  void queueAnswer(std::vector<std::filesystem::path> paths);
  void queueAnswer(std::filesystem::path path);
  void queueCancel();

  // The next dialog stays open, whatever is queued, until release(): a test
  // can act while the user still looks at it.
  void holdNextAnswer();
  // Whether a held dialog is open and its caller still waits for it; false
  // once the awaiting task was destroyed, as the real dialog then closes.
  bool held() const;
  // Answers the held dialog (nullopt: cancelled) and resumes its caller at once.
  void release(std::optional<std::filesystem::path> answer);

  const std::vector<OpenRequest>& openRequests() const { return openRequests_; }
  const std::vector<SaveFileOptions>& saveRequests() const { return saveRequests_; }
  size_t pendingAnswers() const { return answers_.size(); }

  async::Task<std::optional<std::filesystem::path>> openFile(OpenFileOptions options) override;
  async::Task<std::vector<std::filesystem::path>> openFiles(OpenFileOptions options) override;
  async::Task<std::optional<std::filesystem::path>> saveFile(SaveFileOptions options) override;

 private:
  struct HeldAnswer;
  class HeldAwaiter;

  async::Task<std::vector<std::filesystem::path>> nextAnswer();

  std::deque<std::vector<std::filesystem::path>> answers_;
  bool holdNext_ = false;
  std::shared_ptr<HeldAnswer> held_;
  std::vector<OpenRequest> openRequests_;
  std::vector<SaveFileOptions> saveRequests_;
};

}  // namespace quorlen::services
