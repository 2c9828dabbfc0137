#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class UgcService;
class StorageService;
}  // namespace quorlen::services

namespace quorlen::app {

// The field tips: one submission at a time from the recorder (title check,
// thumbnail, video with progress, metadata) and the moderation queue's list of
// pending tips. Starts empty.
//
// A change of user or tenant forgets the list and the error at once; calls
// started before it stop at their next step and leave the state alone.
// Overlapping calls each set and clear the one loading flag.
class UgcProvider : public ui::ChangeNotifier {
 public:
  struct Submission {
    std::string description;
    std::string fileName;
    std::filesystem::path filePath;
    std::vector<std::string> tags;
    // JPEG bytes of the preview's frame; none sends no thumbnail.
    std::optional<std::string> thumbnailBytes;
    std::string title;
  };

  UgcProvider(services::UgcService& ugc, services::StorageService& storage);

  // True once the backend stored the tip; false with error() set otherwise.
  async::Task<bool> submitUgcVideo(Submission submission);
  async::Task<void> fetchPendingVideos();
  // True once the backend took the new status; the tip then leaves the list.
  async::Task<bool> moderateVideo(std::string status, std::string id,
                                  std::optional<std::string> rejectionReason = std::nullopt);

  const std::vector<nlohmann::json>& pendingVideos() const { return pendingVideos_; }
  // The last read of the pending list failed (the list kept is older).
  bool pendingVideosFailed() const { return pendingVideosFailed_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& error() const { return error_; }
  double uploadProgress() const { return uploadProgress_; }

 private:
  void reset();
  void finish();
  async::Task<bool> runSubmission(Submission submission);

  services::UgcService& ugc_;
  services::StorageService& storage_;
  std::vector<nlohmann::json> pendingVideos_;
  bool pendingVideosFailed_ = false;
  bool isLoading_ = false;
  std::optional<std::string> error_;
  double uploadProgress_ = 0.0;
  // Bumped on every change of user or tenant; a call that sees another value
  // after its await belongs to the former session.
  std::uint64_t generation_ = 0;
  ui::ListenerHandle sessionListener_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
