#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <nlohmann/json.hpp>

#include "app/core/controls/web_safe_blur.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The knowledge check at the end of a training video: its state (the quiz,
// failed attempts, passed), the full-page overlay with one answer slot per
// question, and the submission. The player page owns it, stacks it over
// itself while it is open and reacts through the hooks.
class QuizGate : public Gtk::EventBox {
 public:
  static constexpr int kAttemptLimit = 3;

  struct Hooks {
    // Pauses the main player and leaves full screen.
    std::function<void()> pausePlayer;
    std::function<void()> resumePlayer;
    // Seeks the main player to the start and plays.
    std::function<void()> restartPlayer;
    std::function<void(std::optional<double> forcedRate, bool quizPassed)> registerHistory;
    std::function<void()> clearHistoryRegistered;
    std::function<void()> showAchievement;
    // Something the page shows changed (button, spinner, overlay).
    std::function<void()> changed;
  };

  QuizGate(std::string videoId, bool hasQuiz, Hooks hooks);
  ~QuizGate() override;

  // Starts the quiz prefetch of a training tenant's page; a failed read
  // leaves the video's own flag.
  void prefetch();
  // Opens the quiz: from the prefetched map, or after fetching it.
  void trigger();
  // The start-evaluation button: opens the quiz, or names the attempt limit.
  void startEvaluation();
  void submit();
  // Closes the overlay and resumes the video; the answers stay.
  void backToVideo();
  // The rewatch after the limit was recorded.
  void resetAttempts();

  bool hasQuiz() const { return hasQuiz_; }
  bool passed() const { return passed_; }
  bool showing() const { return showing_; }
  bool loading() const { return loading_; }
  int attempts() const { return attempts_; }
  const std::optional<nlohmann::json>& quiz() const { return quiz_; }
  const std::vector<std::optional<int>>& answers() const { return answers_; }

  Gtk::Button& sendButton() { return send_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Label& counterLabel() { return counter_; }
  // The option row `option` of question `question` (from 0), or nullptr.
  Gtk::Button* optionButton(size_t question, size_t option);

 private:
  async::Task<void> fetchAhead();
  async::Task<void> open();
  async::Task<void> send(std::vector<int> answers, async::LifetimeToken::Weak alive);
  void apply(const nlohmann::json& quiz);
  static bool hasQuestions(const std::optional<nlohmann::json>& quiz);
  void showLimitDialog();
  void rebuild();
  void refreshSelection();
  void notify();

  std::string videoId_;
  Hooks hooks_;
  bool hasQuiz_;
  bool passed_ = false;
  bool showing_ = false;
  bool loading_ = false;
  // An answer is on its way: the send control waits for its reply.
  bool sending_ = false;
  int attempts_ = 0;
  std::optional<nlohmann::json> quiz_;
  std::vector<std::optional<int>> answers_;

  Gtk::Box layout_;
  WebSafeBlur backdrop_;
  Gtk::Box veil_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label counter_;
  Glib::RefPtr<Gtk::CssProvider> counterStyle_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box questionsBox_;
  std::vector<std::vector<std::unique_ptr<Gtk::Button>>> options_;
  // Each option's mark (chosen or not), beside its text inside the row.
  std::vector<std::vector<Gtk::Image*>> marks_;
  std::vector<std::unique_ptr<Gtk::Widget>> questionWidgets_;
  Gtk::Button send_;
  Gtk::Button back_;

  // Closed with the gate: it only makes sense with its page.
  std::optional<ui::DialogHandle<bool>> limitDialog_;
  async::LifetimeToken lifetime_;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
