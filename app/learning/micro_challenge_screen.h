#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class SpacedRepetitionChallenge;
class SpacedRepetitionProvider;

// The page that answers the challenge the shared SpacedRepetitionProvider
// holds; it never loads one itself. The learner picks an option and confirms;
// the reply decides the result shown (only its "correctOptionIndex" marks an
// option right). Closing the page after an answer retires the challenge.
class MicroChallengeScreen : public Gtk::Box {
 public:
  // Decided at every build, in this order.
  enum class Phase { NoChallenge, Sending, Question, Answered };
  enum class OptionLook { Neutral, Selected, Correct, Wrong, Faded };

  MicroChallengeScreen();
  ~MicroChallengeScreen() override;

  // A tap on option `index`: selects it before the reply, nothing after.
  void selectOption(std::size_t index);
  // Sends the selected option; the page changes only when a reply object
  // arrives while it is shown.
  void confirmChallengeAnswer();

  Phase phase() const { return phase_; }
  std::optional<std::size_t> selectedOption() const { return selected_; }
  bool hasAnswered() const { return hasAnswered_; }
  OptionLook optionLook(std::size_t index) const;

  // The controls as last built (nullptr or empty when not shown).
  ui::Rebuilder& body() { return body_; }
  Gtk::Button* backButton() const { return back_; }
  Gtk::Button* homeButton() const { return home_; }
  Gtk::Label* levelLabel() const { return level_; }
  Gtk::Label* videoTitleLabel() const { return videoTitle_; }
  Gtk::Label* questionLabel() const { return question_; }
  const std::vector<Gtk::Button*>& optionButtons() const { return options_; }
  Gtk::Button* confirmButton() const { return confirm_; }
  Gtk::Label* resultLabel() const { return result_; }
  Gtk::Label* coinLabel() const { return coins_; }
  Gtk::Label* explanationLabel() const { return explanation_; }
  Gtk::Button* finishButton() const { return finish_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildNoChallenge(const AppLocalizations& l10n);
  std::unique_ptr<Gtk::Widget> buildQuestion(const SpacedRepetitionChallenge& challenge, const AppLocalizations& l10n);
  Gtk::Widget* buildResult(const AppLocalizations& l10n);
  void restyleOptions();
  void onReply(std::optional<nlohmann::json> reply);
  void close();

  std::optional<std::size_t> selected_;
  bool hasAnswered_ = false;
  bool isCorrect_ = false;
  std::int64_t correctOptionIndex_ = -1;
  std::string explanationText_;
  bool showCoinReward_ = false;
  // Taken from the view tree at each build; the clearing after the page is
  // gone goes through it, never through the page.
  std::weak_ptr<SpacedRepetitionProvider> holder_;

  Phase phase_ = Phase::NoChallenge;
  bool questionEntered_ = false;
  bool resultEntered_ = false;
  ui::Rebuilder body_;
  Gtk::Button* back_ = nullptr;
  Gtk::Button* home_ = nullptr;
  Gtk::Label* level_ = nullptr;
  Gtk::Label* videoTitle_ = nullptr;
  Gtk::Label* question_ = nullptr;
  std::vector<Gtk::Button*> options_;
  std::vector<Glib::RefPtr<Gtk::CssProvider>> optionStyles_;
  Gtk::Button* confirm_ = nullptr;
  Glib::RefPtr<Gtk::CssProvider> confirmStyle_;
  Gtk::Label* result_ = nullptr;
  Gtk::Label* coins_ = nullptr;
  Gtk::Label* explanation_ = nullptr;
  Gtk::Button* finish_ = nullptr;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
