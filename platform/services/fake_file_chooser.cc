#include "platform/services/fake_file_chooser.h"

namespace quorlen::services {

using std::filesystem::path;

void FakeFileChooser::queueAnswer(std::vector<path> paths) { answers_.push_back(std::move(paths)); }

void FakeFileChooser::queueAnswer(path p) {
  std::vector<path> one;
  one.push_back(std::move(p));
  answers_.push_back(std::move(one));
}

void FakeFileChooser::queueCancel() { answers_.emplace_back(); }

std::vector<path> FakeFileChooser::nextAnswer() {
  if (answers_.empty()) return {};
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

async::Task<std::optional<path>> FakeFileChooser::openFile(OpenFileOptions options) {
  openRequests_.push_back(OpenRequest{std::move(options), false});
  auto answer = nextAnswer();
  if (answer.empty()) co_return std::nullopt;
  co_return std::move(answer.front());
}

async::Task<std::vector<path>> FakeFileChooser::openFiles(OpenFileOptions options) {
  openRequests_.push_back(OpenRequest{std::move(options), true});
  co_return nextAnswer();
}

async::Task<std::optional<path>> FakeFileChooser::saveFile(SaveFileOptions options) {
  saveRequests_.push_back(std::move(options));
  auto answer = nextAnswer();
  if (answer.empty()) co_return std::nullopt;
  co_return std::move(answer.front());
}

}  // namespace quorlen::services
