#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/models/poa_checkpoint_schedule.h"
#include "app/core/models/video_model.h"
#include "platform/async/clock.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/media/media_player.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"

namespace quorlen::services {
class AuthService;
class PoaService;
class QuizService;
}  // namespace quorlen::services

namespace quorlen::app {

// Proof of attention for the whole run: the active page's video is paused at
// checkpoints spread over its length, each to be answered within 30 seconds,
// playback may not jump ahead of what was watched, and passed checkpoints and
// the watched share go to the backend. Starts with no video.
//
// Set-up and schedule building wait for replies; each set-up starts a new
// generation and a continuation of an earlier one changes nothing. A new
// session (sign-in, sign-out, another company) clears everything.
class PoaProvider : public ui::ChangeNotifier {
 public:
  // Uniform draws in [0, 1).
  using RandomSource = std::function<double()>;

  static constexpr int kAnswerSeconds = 30;
  // A forward jump of more than this many seconds beyond what was watched is
  // sought back.
  static constexpr double kSkipTolerance = 2.0;

  struct Environment {
    // None: the service locator's.
    services::QuizService* quiz = nullptr;
    // Whose session changes clear the state; none: the locator's.
    services::AuthService* auth = nullptr;
    async::Clock* clock = &async::Clock::system();
    // None: an unseeded uniform source.
    RandomSource random;
  };

  // Takes the quiz service and the session hub from the service locator.
  explicit PoaProvider(services::PoaService& poa);
  PoaProvider(services::PoaService& poa, Environment environment);
  ~PoaProvider() override;

  // Virtual so that tests can watch how a player page drives it.
  // The video whose page became the active one.
  virtual async::Task<void> initializeVideoPoa(VideoModel video);
  // Reads the learner's status (notifies before and after; changes nothing).
  async::Task<void> loadPoaStatus(std::string videoId);
  // The media duration, once known; builds the schedule once per video.
  virtual async::Task<void> generateCheckpoints(double durationSeconds);
  // Every position of the active page's player: anti-skip and checkpoints.
  // Cheap: it runs at frame rate.
  virtual void checkPosition(std::shared_ptr<media::MediaPlayer> player, double positionSeconds);
  // The open checkpoint's answer: an option's index, or none for presence.
  async::Task<void> answerCheckpoint(std::optional<int> choice, std::shared_ptr<media::MediaPlayer> player);
  // Sends the certification with the figures of the moment. One request is
  // in flight at a time: calls meanwhile send the figures of the moment it
  // ends, once; figures already certified are not sent again.
  virtual async::Task<void> verifyCompletionAndCertify();
  // Stops both timers and lets go of the session hub.
  void dispose();

  bool isEnabled() const { return isEnabled_; }
  const std::string& videoId() const { return videoId_; }
  bool hasQuiz() const { return hasQuiz_; }
  const std::vector<PoaCheckpointSchedule>& checkpoints() const { return checkpoints_; }
  const PoaCheckpointSchedule* activeCheckpoint() const;
  bool isCheckpointActive() const { return isCheckpointActive_; }
  int countdown() const { return countdown_; }
  double maxWatchedSeconds() const { return maxWatchedSeconds_; }
  double durationSeconds() const { return durationSeconds_; }
  std::int64_t watchSeconds() const { return watchSeconds_; }
  bool isGenerating() const { return isGenerating_; }
  // Changes whenever a checkpoint opens: what was drawn for an earlier one
  // is stale.
  std::uint64_t openedCount() const { return openedCount_; }
  // The source the popup draws its presence spots from.
  const RandomSource& random() const { return random_; }

  // How many checkpoints a video of this length gets.
  static int checkpointCount(double durationSeconds);
  // The shortest decimal that reads back to `seconds`, always with a
  // fraction ("30.0").
  static std::string timeText(double seconds);

 private:
  void reset(const VideoModel& video);
  void stopTimers();
  void clearSession();
  void triggerCheckpoint(std::size_t index, const std::shared_ptr<media::MediaPlayer>& player);
  void onCountdownTick(const std::weak_ptr<media::MediaPlayer>& player);
  // Closes the open checkpoint as failed and rewinds to the last passed one.
  async::Task<void> handleTimeout(std::weak_ptr<media::MediaPlayer> player);
  std::vector<nlohmann::json> shuffled(std::vector<nlohmann::json> questions);

  services::PoaService& poa_;
  std::shared_ptr<services::QuizService> lookedUpQuiz_;
  services::QuizService& quiz_;
  std::shared_ptr<services::AuthService> lookedUpAuth_;
  async::Clock& clock_;
  RandomSource random_;
  ui::ListenerHandle sessionListener_;

  bool isEnabled_ = false;
  std::string videoId_;
  bool hasQuiz_ = false;
  std::vector<PoaCheckpointSchedule> checkpoints_;
  std::optional<std::size_t> active_;
  bool isCheckpointActive_ = false;
  int countdown_ = kAnswerSeconds;
  async::Timer countdownTimer_;
  double maxWatchedSeconds_ = 0;
  double durationSeconds_ = 0;
  std::int64_t watchSeconds_ = 0;
  async::Timer watchTick_;
  bool isGenerating_ = false;

  std::uint64_t generation_ = 0;
  std::uint64_t openedCount_ = 0;
  struct Certified {
    std::uint64_t generation;
    std::int64_t watchSeconds;
    double share;
    bool operator==(const Certified&) const = default;
  };
  bool certifying_ = false;
  bool certifyAgain_ = false;
  std::optional<Certified> certified_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
