/*
 * Spreads checkpoints over a video, opens them as playback reaches them and rewinds when one is
 * missed. initializeVideoPoa() resets the state for a video; checkPosition() then takes positions,
 * starts the schedule once a length is known, turns back skips and opens the next due checkpoint,
 * which ends through answerCheckpoint() or handleTimeout(). A new video or session raises
 * generation_, by which a schedule, watch tick or recorded answer that was waiting sees that it is
 * out of date; the lifetime token tells whether the object still exists.
 * verifyCompletionAndCertify() reports the watched share.
 */
#include "app/feed/poa_provider.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/poa_service.h"
#include "app/feed/quiz_service.h"
#include "platform/log/log.h"

namespace quorlen::app {
namespace {

using Ms = media::MediaPlayer::Milliseconds;

// The engine sits behind a shared pointer so that copies of the returned function continue one
// sequence instead of repeating it. Values lie from 0 up to, but not including, 1.
PoaProvider::RandomSource unseededUniform() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// Cuts off the fraction, so 12.3456 s becomes 12345 ms and a rewind lands at or just before the
// wanted point, not past it.
Ms wholeMilliseconds(double seconds) { return Ms(static_cast<std::int64_t>(seconds * 1000.0)); }

std::string oneDecimalTimes(const std::vector<PoaCheckpointSchedule>& checkpoints) {
  std::string text = "[";
  for (std::size_t i = 0; i < checkpoints.size(); ++i) {
    char number[64];
    std::snprintf(number, sizeof number, "%.1f", checkpoints[i].timeSeconds);
    text += (i ? ", " : "") + std::string(number);
  }
  return text + "]";
}

// A question counts as answered correctly only when its "correctIndex" is a
// number equal to the chosen position.
bool answeredCorrectly(const nlohmann::json& question, std::optional<int> choice) {
  if (!choice || !question.is_object()) return false;
  auto correct = question.find("correctIndex");
  // Compared as doubles, so a stored 2.0 matches choice 2, while the string "2" does not.
  return correct != question.end() && correct->is_number() && correct->get<double>() == double(*choice);
}

std::optional<std::string> questionText(const nlohmann::json& question) {
  if (!question.is_object()) return std::nullopt;
  auto text = question.find("text");
  if (text == question.end() || !text->is_string() || text->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return text->get<std::string>();
}

// The quiz's questions as checkpoint questions; a fault keeps the ones read
// before it.
std::vector<nlohmann::json> checkpointQuestions(const services::QuizService::Fetched& fetched) {
  std::vector<nlohmann::json> questions;
  // An empty list is a normal result: generateCheckpoints() then plans checkpoints without
  // questions.
  if (fetched.outcome != services::QuizService::Fetched::Outcome::Quiz) return questions;
  try {
    const nlohmann::json& list = fetched.quiz.at("questions");
    if (!list.is_array()) throw std::runtime_error("\"questions\" is not a list");
    for (const auto& question : list) {
      if (!question.is_object()) throw std::runtime_error("a question is not an object");
      questions.push_back(question);
    }
  } catch (const std::exception& e) {
    log::error(std::string("Error fetching quiz for PoA checkpoints: ") + e.what());
  }
  return questions;
}

}  // namespace

PoaProvider::PoaProvider(services::PoaService& poa) : PoaProvider(poa, Environment()) {}

// Services given in the environment win over the locator; those looked up are kept in members so
// that the references and the listener stay usable. The clock must be set, as it is dereferenced
// here.
PoaProvider::PoaProvider(services::PoaService& poa, Environment environment)
    : poa_(poa),
      lookedUpQuiz_(environment.quiz ? nullptr : sl().get<services::QuizService>()),
      quiz_(environment.quiz ? *environment.quiz : *lookedUpQuiz_),
      clock_(*environment.clock),
      random_(environment.random ? std::move(environment.random) : unseededUniform()) {
  services::AuthService* auth = environment.auth;
  // A session service is optional: without one, clearSession() is not hooked to anything.
  if (!auth && sl().isRegistered<services::AuthService>()) {
    lookedUpAuth_ = sl().get<services::AuthService>();
    auth = lookedUpAuth_.get();
  }
  if (auth) sessionListener_ = auth->sessionChanges().addListener([this] { clearSession(); });
}

PoaProvider::~PoaProvider() { dispose(); }

void PoaProvider::dispose() {
  stopTimers();
  // Disconnected before the service it listens to is released.
  sessionListener_.disconnect();
  lookedUpAuth_.reset();
}

// The pointer leads into checkpoints_ and holds only until the list is cleared or replaced.
const PoaCheckpointSchedule* PoaProvider::activeCheckpoint() const {
  return active_ && *active_ < checkpoints_.size() ? &checkpoints_[*active_] : nullptr;
}

int PoaProvider::checkpointCount(double d) {
  // Written as a negation so that NaN also counts as too short. For example 20 s gives 0, 100 s
  // gives 1, 300 s gives 2, 1800 s gives 3, and 4000 s gives 6, capped at 5.
  if (!(d >= 30)) return 0;
  if (d <= 180) return 1;
  if (d <= 600) return 2;
  return std::clamp(static_cast<int>(d / 600), 2, 5);
}

// Shortest decimal form that reads back as the same double, without exponent or locale: 45 gives
// "45.0" and 12.5 gives "12.5". It names a checkpoint in the backend record when there is no
// question text, so a change here changes those names.
std::string PoaProvider::timeText(double seconds) {
  char text[400];
  auto [end, error] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(seconds);
  std::string result(text, end);
  if (result.find('.') == std::string::npos) result += ".0";
  return result;
}

// ---- Set-up -------------------------------------------------------------------

void PoaProvider::reset(const VideoModel& video) {
  videoId_ = video.id();
  isEnabled_ = video.requiresPoa();
  hasQuiz_ = video.hasQuiz();
  isGenerating_ = false;
  maxWatchedSeconds_ = 0;
  durationSeconds_ = 0;
  watchSeconds_ = 0;
  checkpoints_.clear();
  active_.reset();
  isCheckpointActive_ = false;
}

void PoaProvider::stopTimers() {
  countdownTimer_.cancel();
  watchTick_.cancel();
}

async::Task<void> PoaProvider::initializeVideoPoa(VideoModel video) {
  const bool wasOpen = isCheckpointActive_;
  reset(video);
  stopTimers();
  const std::uint64_t generation = ++generation_;
  // The page of a closed checkpoint takes its popup down.
  if (wasOpen) notifyListeners();
  if (!isEnabled_) co_return;

  // Taken before the wait, because on resuming the object may be gone and lifetime_ could no
  // longer be read.
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  async::Task<void> status = loadPoaStatus(videoId_);
  co_await status;
  // A later set-up owns the tick now.
  if (!alive.alive() || generation != generation_) co_return;
  // Starts only after the status request has ended, and leaves out the seconds during which a
  // checkpoint is open.
  watchTick_ = async::Timer::periodic(clock_, Ms(1000), [this] {
    if (!isCheckpointActive_) ++watchSeconds_;
  });
}

async::Task<void> PoaProvider::loadPoaStatus(std::string videoId) {
  notifyListeners();
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  async::Task<std::optional<PoaStatusModel>> reading = poa_.getMyPoaStatus(std::move(videoId));
  co_await reading;
  if (alive.alive()) notifyListeners();
}

void PoaProvider::clearSession() {
  const bool wasOpen = isCheckpointActive_;
  stopTimers();
  // Makes a quiz fetch or record request begun in the old session drop its result instead of
  // writing into the cleared state.
  ++generation_;
  reset(VideoModel(VideoModel::Fields{}));
  countdown_ = kAnswerSeconds;
  if (wasOpen) notifyListeners();
}

// ---- Schedule -----------------------------------------------------------------

std::vector<nlohmann::json> PoaProvider::shuffled(std::vector<nlohmann::json> questions) {
  // Fisher-Yates from the end: each slot swaps with a random one at or before it. With i = 4, a
  // draw of 0.5 picks index 2; a source that returns exactly 1.0 would give 4, which the cap turns
  // into 3.
  for (std::size_t i = questions.size(); i > 1; --i) {
    const std::size_t j = std::min(static_cast<std::size_t>(random_() * double(i)), i - 1);
    std::swap(questions[i - 1], questions[j]);
  }
  return questions;
}

async::Task<void> PoaProvider::generateCheckpoints(double d) {
  // One run at a time and one schedule per reset. The flag is raised before the quiz is awaited,
  // so positions arriving meanwhile start no second run.
  if (isGenerating_ || !isEnabled_ || !(d > 0) || !checkpoints_.empty()) co_return;
  isGenerating_ = true;
  // Kept even when the video is too short for checkpoints, since verifyCompletionAndCertify()
  // divides by it.
  durationSeconds_ = d;
  const int count = checkpointCount(d);
  if (count == 0) {
    isGenerating_ = false;
    co_return;
  }
  const std::uint64_t generation = generation_;
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  try {
    std::vector<nlohmann::json> questions;
    if (hasQuiz_) {
      async::Task<services::QuizService::Fetched> fetching = quiz_.fetchQuiz(videoId_);
      const services::QuizService::Fetched fetched = co_await fetching;
      // Built for a video that is no longer the current one: dropped, and
      // the current one's fields stay as they are.
      if (!alive.alive() || generation != generation_) co_return;
      questions = checkpointQuestions(fetched);
    }
    std::vector<PoaCheckpointSchedule> schedule;
    if (!questions.empty()) {
      questions = shuffled(std::move(questions));
      // A quiz with fewer questions than slots gives fewer checkpoints: 600 s has two slots, but a
      // single question yields one checkpoint at 600 / 2 * 1 = 300 s.
      const int n = std::min<int>(count, static_cast<int>(questions.size()));
      for (int i = 1; i <= n; ++i) schedule.emplace_back(d / (n + 1) * i, questions[i - 1]);
    } else {
      // Dividing by count + 1 keeps checkpoints off the very start and end: 600 s gives 200 s and
      // 400 s.
      for (int i = 1; i <= count; ++i) schedule.emplace_back(d / (count + 1) * i, std::nullopt);
    }
    // checkPosition() takes the first one due and handleTimeout() the last one passed, so both
    // need ascending times.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const auto& a, const auto& b) { return a.timeSeconds < b.timeSeconds; });
    checkpoints_ = std::move(schedule);
    log::info("🕒 [PoA] Generated " + std::to_string(checkpoints_.size()) +
              " checkpoints: " + oneDecimalTimes(checkpoints_));
    notifyListeners();
    // Checked again because a listener may have switched the video or destroyed this object during
    // the notification.
    if (alive.alive() && generation == generation_) isGenerating_ = false;
  } catch (...) {
    // Lowers the flag so that a later position can try again; after a switch the flag belongs to
    // the new video.
    if (alive.alive() && generation == generation_) isGenerating_ = false;
    throw;
  }
}

// ---- Playback -----------------------------------------------------------------

void PoaProvider::checkPosition(std::shared_ptr<media::MediaPlayer> player, double p) {
  if (!isEnabled_ || isCheckpointActive_) return;
  if (checkpoints_.empty() && !isGenerating_) {
    double d = durationSeconds_;
    if (!(d > 0) && player) d = double(player->duration().count()) / 1000.0;
    // A length without checkpoints would give the same empty answer again.
    if (d > 0 && checkpointCount(d) > 0) async::detach(generateCheckpoints(d));
  }
  // A step of more than kSkipTolerance beyond the furthest watched point is sent back and not
  // counted, so it cannot open a checkpoint. Smaller steps move the mark, and going backwards
  // leaves it where it is.
  if (p > maxWatchedSeconds_) {
    if (p - maxWatchedSeconds_ > kSkipTolerance) {
      log::info("🛑 [Anti-skip] Seeking back to " + timeText(maxWatchedSeconds_));
      if (player) async::detach(player->seek(wholeMilliseconds(maxWatchedSeconds_)));
      return;
    }
    maxWatchedSeconds_ = p;
  }
  // Opens at most one checkpoint per call, the earliest one due; others already passed wait for a
  // later position. The loop ends right after opening because listeners run inside
  // triggerCheckpoint() and may change the list.
  for (std::size_t i = 0; i < checkpoints_.size(); ++i) {
    if (checkpoints_[i].triggered) continue;
    if (p >= checkpoints_[i].timeSeconds) {
      triggerCheckpoint(i, player);
      return;
    }
  }
}

void PoaProvider::triggerCheckpoint(std::size_t index, const std::shared_ptr<media::MediaPlayer>& player) {
  if (player) async::detach(player->pause());
  checkpoints_[index].triggered = true;
  active_ = index;
  isCheckpointActive_ = true;
  countdown_ = kAnswerSeconds;
  // Gives this opening its own number, by which PoaPopupHost and a pending answer tell it from a
  // later one. It is raised before listeners are told.
  ++openedCount_;
  notifyListeners();
  countdownTimer_.cancel();
  // The page may let its player go while the countdown runs: the timer keeps
  // only a weak reference.
  std::weak_ptr<media::MediaPlayer> weak = player;
  countdownTimer_ = async::Timer::periodic(clock_, Ms(1000), [this, weak] { onCountdownTick(weak); });
}

void PoaProvider::onCountdownTick(const std::weak_ptr<media::MediaPlayer>& player) {
  // From 3 the ticks show 2 and 1, and the third tick times out, so 0 is not shown.
  if (countdown_ <= 1) {
    async::detach(handleTimeout(player));
    return;
  }
  --countdown_;
  notifyListeners();
}

// Also the path for a wrong answer. Closes the checkpoint, falls back to the last one passed and
// resumes playback from there.
async::Task<void> PoaProvider::handleTimeout(std::weak_ptr<media::MediaPlayer> player) {
  countdownTimer_.cancel();
  isCheckpointActive_ = false;
  active_.reset();
  notifyListeners();
  double rewindTo = 0;
  for (const auto& checkpoint : checkpoints_) {
    // Times ascend, so the last match is the latest passed checkpoint; with none passed the rewind
    // goes to 0.
    if (checkpoint.triggered && checkpoint.passed) rewindTo = checkpoint.timeSeconds;
  }
  for (auto& checkpoint : checkpoints_) {
    // With 200 s passed and 400 s missed, 400 is armed again while 200 stays done and does not
    // reopen at the rewind point.
    if (checkpoint.timeSeconds > rewindTo) {
      checkpoint.triggered = false;
      checkpoint.passed = false;
    }
  }
  // Lowered as well, or the viewer could jump straight back to the missed checkpoint without
  // watching the stretch again.
  maxWatchedSeconds_ = rewindTo;
  // Nothing of this holder is touched past here: it may be gone by then.
  std::shared_ptr<media::MediaPlayer> held = player.lock();
  if (!held) co_return;
  async::Task<void> seeking = held->seek(wholeMilliseconds(rewindTo));
  co_await seeking;
  // Let go and locked anew: if the page dropped the player during the seek, this was its last
  // reference and playback is not started.
  held.reset();
  held = player.lock();
  if (!held) co_return;
  async::Task<void> playing = held->play();
  co_await playing;
}

async::Task<void> PoaProvider::answerCheckpoint(std::optional<int> choice, std::shared_ptr<media::MediaPlayer> player) {
  countdownTimer_.cancel();
  if (!isCheckpointActive_ || !active_ || *active_ >= checkpoints_.size()) co_return;
  const std::size_t index = *active_;
  // This reference must not be used after the record request, since a reset may clear the list
  // meanwhile; the later write goes by index after the checks.
  const PoaCheckpointSchedule& checkpoint = checkpoints_[index];
  std::string identifier = timeText(checkpoint.timeSeconds);
  bool correct = true;
  // A checkpoint without a question passes on any answer and is recorded under its time.
  if (checkpoint.question) {
    correct = answeredCorrectly(*checkpoint.question, choice);
    if (auto text = questionText(*checkpoint.question)) identifier = *text;
  }
  std::weak_ptr<media::MediaPlayer> weak = player;
  // Given up before the waits, so a pending request does not keep the player of a closed page
  // alive.
  player.reset();
  if (!correct) {
    async::Task<void> rewinding = handleTimeout(weak);
    co_await rewinding;
    co_return;
  }
  const std::uint64_t generation = generation_;
  const std::uint64_t opened = openedCount_;
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  // The answer is judged here and the backend records it on the client's
  // word ("answeredCorrectly" is always true): the record is only as
  // trustworthy as this client. A failed record still passes the checkpoint.
  async::Task<std::optional<PoaStatusModel>> recording = poa_.recordCheckpoint(identifier, videoId_);
  co_await recording;
  // Another video, another session, or this checkpoint already closed.
  if (!alive.alive() || generation != generation_ || opened != openedCount_ || !isCheckpointActive_) co_return;
  // Marks this checkpoint as the point a later timeout rewinds to.
  checkpoints_[index].passed = true;
  isCheckpointActive_ = false;
  active_.reset();
  notifyListeners();
  if (std::shared_ptr<media::MediaPlayer> held = weak.lock()) {
    async::Task<void> playing = held->play();
    co_await playing;
  }
}

async::Task<void> PoaProvider::verifyCompletionAndCertify() {
  if (!isEnabled_ || !(durationSeconds_ > 0)) co_return;
  // Every position from 80 % asks: the request in flight takes them all.
  if (certifying_) {
    certifyAgain_ = true;
    co_return;
  }
  certifying_ = true;
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  const std::uint64_t generation = generation_;
  do {
    // Cleared before the request, so a call arriving during the wait sets it and earns one more
    // round, however many calls there were.
    certifyAgain_ = false;
    // The share and watch time are this client's own figures; the backend
    // certifies on the client's word.
    const double share = std::min(maxWatchedSeconds_ / durationSeconds_ * 100.0, 100.0);
    const Certified figures{generation, watchSeconds_, share};
    // Figures already accepted are not sent twice. The generation is part of them, so equal
    // numbers for another video still go out.
    if (certified_ == figures) break;
    async::Task<std::optional<PoaStatusModel>> certifying = poa_.certifyCompletion(watchSeconds_, videoId_, share);
    const std::optional<PoaStatusModel> reply = co_await certifying;
    if (!alive.alive()) co_return;
    // Stored only when a reply came, so after a failed request the same figures can be sent again.
    if (reply) certified_ = figures;
    notifyListeners();
  } while (certifyAgain_ && generation == generation_ && isEnabled_ && durationSeconds_ > 0);
  certifying_ = false;
}

}  // namespace quorlen::app
