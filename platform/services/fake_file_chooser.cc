/*
 * Answers file dialogs from a queue or, for a held one, when the test calls release(). The three
 * dialog methods record their request and then share nextAnswer(), where an empty list stands for
 * a cancelled dialog. A held dialog suspends its caller on a HeldAnswer shared by the chooser and
 * the awaiter.
 */
#include "platform/services/fake_file_chooser.h"

#include <coroutine>
#include <utility>

namespace quorlen::services {

using std::filesystem::path;

struct FakeFileChooser::HeldAnswer {
  bool answered = false;
  std::vector<path> paths;
  std::coroutine_handle<> waiter;
};

class FakeFileChooser::HeldAwaiter {
 public:
  explicit HeldAwaiter(std::shared_ptr<HeldAnswer> held) : held_(std::move(held)) {}
  // The moved-from awaiter ends up with a null held_, so its destructor leaves the waiter alone.
  HeldAwaiter(HeldAwaiter&& other) noexcept : held_(std::move(other.held_)) {}
  HeldAwaiter& operator=(HeldAwaiter&&) = delete;
  ~HeldAwaiter() {
    // A destroyed caller must not be resumed by a later release().
    if (held_) held_->waiter = nullptr;
  }
  bool await_ready() const noexcept { return held_->answered; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { held_->waiter = handle; }
  std::vector<path> await_resume() { return std::move(held_->paths); }

 private:
  std::shared_ptr<HeldAnswer> held_;
};

void FakeFileChooser::queueAnswer(std::vector<path> paths) { answers_.push_back(std::move(paths)); }

void FakeFileChooser::queueAnswer(path p) {
  std::vector<path> one;
  one.push_back(std::move(p));
  answers_.push_back(std::move(one));
}

void FakeFileChooser::queueCancel() { answers_.emplace_back(); }

void FakeFileChooser::holdNextAnswer() { holdNext_ = true; }

bool FakeFileChooser::held() const { return held_ && !held_->answered && held_->waiter; }

void FakeFileChooser::release(std::optional<path> answer) {
  // Without an open held dialog, or on a second release, the answer is dropped.
  if (!held_ || held_->answered) return;
  // Detached before resuming, since the caller runs at once and may open another held dialog,
  // which sets held_ anew.
  auto held = std::exchange(held_, nullptr);
  held->answered = true;
  if (answer) held->paths.push_back(std::move(*answer));
  if (auto waiter = std::exchange(held->waiter, nullptr)) waiter.resume();
}

async::Task<std::vector<path>> FakeFileChooser::nextAnswer() {
  // The flag is used up by one dialog, and queued answers stay for the later ones.
  if (std::exchange(holdNext_, false)) {
    held_ = std::make_shared<HeldAnswer>();
    co_return co_await HeldAwaiter(held_);
  }
  if (answers_.empty()) co_return std::vector<path>();
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  co_return answer;
}

async::Task<std::optional<path>> FakeFileChooser::openFile(OpenFileOptions options) {
  // Recorded before the wait, so a test can inspect the request while the dialog is held.
  openRequests_.push_back(OpenRequest{std::move(options), false});
  auto answer = co_await nextAnswer();
  if (answer.empty()) co_return std::nullopt;
  // Only the first path counts here; others in the same answer are discarded.
  co_return std::move(answer.front());
}

async::Task<std::vector<path>> FakeFileChooser::openFiles(OpenFileOptions options) {
  openRequests_.push_back(OpenRequest{std::move(options), true});
  co_return co_await nextAnswer();
}

async::Task<std::optional<path>> FakeFileChooser::saveFile(SaveFileOptions options) {
  saveRequests_.push_back(std::move(options));
  auto answer = co_await nextAnswer();
  if (answer.empty()) co_return std::nullopt;
  co_return std::move(answer.front());
}

}  // namespace quorlen::services
