#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"

namespace quorlen::app {

// The watch-history records of one player page. Each record is a job of its
// own: its values are copied when it starts and it posts (or queues) to the
// end even when the page is gone meanwhile. The page hears of the outcome
// only while it lives; the outward callbacks run only while their owner
// lives. One record runs at a time; a quiz pass that comes while one runs is
// sent right after it.
class HistoryRegistration : public std::enable_shared_from_this<HistoryRegistration> {
 public:
  struct Record {
    std::string videoId;
    // The learner who watched: the record is posted or queued as theirs only.
    std::string viewerId;
    std::optional<std::string> companyId;
    std::vector<std::string> tags;
    double watchSeconds = 0;
    double completionRate = 0;
    bool quizPassed = false;
    // The connectivity service said none when the record was made.
    bool offline = false;
    bool complete() const { return quizPassed || completionRate >= 0.95; }
  };

  struct Outcome {
    // The backend accepted the record (its reply object).
    std::optional<nlohmann::json> reply;
    // Kept for a later replay instead (offline, or no reply at all).
    bool queued = false;
    bool counts() const { return reply.has_value() || queued; }
  };

  // Told to the page, while it lives, after each record.
  using PageDone = std::function<void(const Record&, const Outcome&)>;

  struct Outward {
    std::function<void(double)> onCompleted;
    std::function<void(int)> onQuizPassed;
    // The callbacks run only while this lives; none: always.
    std::optional<async::LifetimeToken::Weak> owner;
  };

  explicit HistoryRegistration(Outward outward);

  bool running() const { return running_; }
  // Starts the record, or keeps it for after the running one when it is a
  // quiz pass. False when it was dropped because another one runs.
  bool start(Record record, PageDone pageDone);

 private:
  struct Job {
    Record record;
    PageDone pageDone;
  };

  static async::Task<void> drive(std::shared_ptr<HistoryRegistration> self, Job job);
  static async::Task<Outcome> send(Record record);
  void callOutward(const Record& record, const Outcome& outcome) const;

  Outward outward_;
  bool running_ = false;
  std::deque<Job> waiting_;
};

}  // namespace quorlen::app
