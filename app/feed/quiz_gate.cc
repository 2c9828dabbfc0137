/*
 * Lays the knowledge quiz over the video page and runs it from fetch to result. A trigger pauses
 * the player and shows the cached quiz or fetches one; clicks fill one answer slot per question,
 * and submitting sends the chosen indexes. The reply either passes the learner or counts an
 * attempt, and reaching the limit leads to a dialog that restarts the video. The flags for
 * loading, showing and sending keep these steps from overlapping. The page is driven only through
 * optional hooks, with a change hook called after state changes it may need to draw.
 */
#include "app/feed/quiz_gate.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/feed/quiz_service.h"
#include "platform/log/log.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

void nameQuizControl(Gtk::Widget& widget, const std::string& name) { widget.get_accessible()->set_name(name); }

// A provider added to one widget's style context styles that widget alone, not its children, so
// the catch-all selector does not leak into the rest of the page.
void styleQuizWidget(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* {" + css + "}");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The dialog after the last allowed wrong answer.
class QuizLimitDialog : public Gtk::Box {
 public:
  // The button's handler keeps its own copy of the handle. Closing with true is what lets the
  // coroutine in showLimitDialog tell a confirmation from a dismissal, which yields no value.
  explicit QuizLimitDialog(ui::DialogHandle<bool> handle)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
        title_("Limite Atingido 🚫"),
        text_(
            "Você errou 3 vezes. De acordo com as regras de treinamento, você deve assistir o vídeo novamente "
            "para tentar o quiz de novo."),
        button_("Entendido, assistir de novo") {
    get_style_context()->add_class("dialog");
    set_border_width(24);
    title_.get_style_context()->add_class("title-large");
    text_.set_line_wrap(true);
    text_.set_max_width_chars(40);
    pack_start(title_, Gtk::PACK_SHRINK);
    pack_start(text_, Gtk::PACK_SHRINK);
    pack_start(button_, Gtk::PACK_SHRINK);
    nameQuizControl(button_, button_.get_label());
    button_.signal_clicked().connect([handle] { handle.close(true); });
    show_all();
  }

 private:
  Gtk::Label title_;
  Gtk::Label text_;
  Gtk::Button button_;
};

}  // namespace

QuizGate::QuizGate(std::string videoId, bool hasQuiz, Hooks hooks)
    : videoId_(std::move(videoId)),
      hooks_(std::move(hooks)),
      hasQuiz_(hasQuiz),
      layout_(Gtk::ORIENTATION_VERTICAL),
      backdrop_(10, 0),
      veil_(Gtk::ORIENTATION_VERTICAL, 12),
      title_("Validação de Conhecimento"),
      subtitle_("Acerte as 3 perguntas para concluir o treinamento."),
      questionsBox_(Gtk::ORIENTATION_VERTICAL, 16),
      send_("Enviar Respostas"),
      back_("Voltar ao vídeo") {
  // Scrolls, clicks and drags end here: the feed below must not move to
  // another video while the quiz is open.
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
             Gdk::POINTER_MOTION_MASK);
  // Events reach the innermost widget first, so the buttons and the question scroller still work;
  // returning true stops whatever they leave unhandled from travelling up. The false argument puts
  // this slot ahead of the widget's default scroll handler.
  signal_scroll_event().connect([](GdkEventScroll*) { return true; }, false);
  signal_button_press_event().connect([](GdkEventButton*) { return true; });
  signal_button_release_event().connect([](GdkEventButton*) { return true; });
  signal_motion_notify_event().connect([](GdkEventMotion*) { return true; });

  styleQuizWidget(veil_, "background-color: rgba(0,0,0,0.88); padding: 24px;");
  // The veil is dark in either scheme: its texts and controls take light ink.
  veil_.get_style_context()->add_class("on-dark");
  title_.get_style_context()->add_class("title-large");
  styleQuizWidget(title_, "color: white; font-weight: bold; font-size: 20pt;");
  // A phone's width holds the title on two lines.
  title_.set_line_wrap(true);
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  styleQuizWidget(subtitle_, "color: rgba(255,255,255,0.7);");
  subtitle_.set_line_wrap(true);
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("checkbox-checked-symbolic", Gtk::ICON_SIZE_DIALOG);
  veil_.pack_start(*icon, Gtk::PACK_SHRINK);
  veil_.pack_start(title_, Gtk::PACK_SHRINK);
  veil_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  veil_.pack_start(counter_, Gtk::PACK_SHRINK);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(questionsBox_);
  veil_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  veil_.pack_start(send_, Gtk::PACK_SHRINK);
  veil_.pack_start(back_, Gtk::PACK_SHRINK);
  back_.set_relief(Gtk::RELIEF_NONE);
  nameQuizControl(send_, send_.get_label());
  nameQuizControl(back_, back_.get_label());
  nameQuizControl(*this, "Validação de Conhecimento");
  send_.signal_clicked().connect([this] { submit(); });
  back_.signal_clicked().connect([this] { backToVideo(); });
  backdrop_.add(veil_);
  add(backdrop_);
  // Run once before any quiz is known, so that the counter has its text and the send button starts
  // insensitive.
  rebuild();
  show_all_children();
}

QuizGate::~QuizGate() {
  // The prefetch, fetch and dialog coroutines use this object after their awaits, so they are
  // cancelled before it goes. A submission is detached and not in this set; it checks the lifetime
  // token instead.
  tasks_.cancelAll();
  if (limitDialog_ && limitDialog_->isOpen()) limitDialog_->dismiss();
}

void QuizGate::notify() {
  if (hooks_.changed) hooks_.changed();
}

// An absent quiz, a value that is not an object, a missing or non-array list and an empty list all
// count as having no questions.
bool QuizGate::hasQuestions(const std::optional<nlohmann::json>& quiz) {
  if (!quiz || !quiz->is_object()) return false;
  auto it = quiz->find("questions");
  return it != quiz->end() && it->is_array() && !it->empty();
}

void QuizGate::apply(const nlohmann::json& quiz) {
  // The comparison must come before quiz_ is overwritten. Fetching the same questions again then
  // keeps the options already chosen, even when the attempt count or the passed flag differs.
  const bool same = quiz_ && quiz_->value("questions", nlohmann::json()) == quiz.value("questions", nlohmann::json());
  quiz_ = quiz;
  hasQuiz_ = true;
  auto attempts = quiz.find("attempts");
  // Only an integer is believed: 2 stays 2, while a missing field, null or the text "2" starts the
  // count at 0.
  attempts_ = attempts != quiz.end() && attempts->is_number_integer() ? attempts->get<int>() : 0;
  auto passed = quiz.find("passed");
  passed_ = passed != quiz.end() && *passed == true;
  // The emptied list is refilled by rebuild with one unanswered slot per question.
  if (!same) answers_.clear();
  rebuild();
}

void QuizGate::prefetch() { tasks_.spawn(fetchAhead()); }

async::Task<void> QuizGate::fetchAhead() {
  std::shared_ptr<services::QuizService> service = sl().get<services::QuizService>();
  async::Task<services::QuizService::Fetched> fetching = service->fetchQuiz(videoId_);
  services::QuizService::Fetched fetched = co_await fetching;
  // Any other outcome is dropped without touching the state, because trigger fetches again when it
  // finds no cached questions.
  if (fetched.outcome != services::QuizService::Fetched::Outcome::Quiz) co_return;
  apply(fetched.quiz);
  notify();
}

void QuizGate::trigger() {
  // Repeated triggers are harmless: a second one during the fetch or while the quiz is up neither
  // pauses the player again nor starts another request.
  if (loading_ || showing_) return;
  if (hooks_.pausePlayer) hooks_.pausePlayer();
  // A prefetched quiz, or one closed earlier with backToVideo, opens at once without a request.
  if (hasQuestions(quiz_)) {
    hasQuiz_ = true;
    showing_ = true;
    loading_ = false;
    rebuild();
    notify();
    return;
  }
  // Set before the coroutine starts, so that the guard above already holds while the reply is
  // awaited. Each way out of open clears it again.
  loading_ = true;
  notify();
  tasks_.spawn(open());
}

// Ends in one of three ways: the quiz is shown, the video is registered as complete without one,
// or the failure is logged and playback resumes.
async::Task<void> QuizGate::open() {
  // The shared pointer stays in the coroutine frame, so the service outlives the await even if the
  // locator lets go of it.
  std::shared_ptr<services::QuizService> service = sl().get<services::QuizService>();
  using Outcome = services::QuizService::Fetched::Outcome;
  services::QuizService::Fetched fetched;
  std::string failure;
  try {
    async::Task<services::QuizService::Fetched> fetching = service->fetchQuiz(videoId_);
    fetched = co_await fetching;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty() && fetched.outcome == Outcome::Quiz && hasQuestions(fetched.quiz)) {
    apply(fetched.quiz);
    showing_ = true;
    loading_ = false;
    rebuild();
    notify();
    co_return;
  }
  // This also takes a quiz that was read properly but has an empty question list; only a thrown
  // error or the Failed outcome goes on to the error path below.
  if (failure.empty() && fetched.outcome != Outcome::Failed) {
    // No quiz at all: the video is complete without one.
    hasQuiz_ = false;
    if (hooks_.registerHistory) hooks_.registerHistory(1.0, false);
    loading_ = false;
    notify();
    co_return;
  }
  // A quiz that could not be read must never pass for "no quiz".
  log::error("Error fetching quiz: " + (failure.empty() ? std::string("the quiz could not be read") : failure));
  loading_ = false;
  // Undoes what led here: the history registration is cleared and the player paused by trigger
  // runs on, so a later trigger can try the fetch again.
  if (hooks_.clearHistoryRegistered) hooks_.clearHistoryRegistered();
  if (hooks_.resumePlayer) hooks_.resumePlayer();
  notify();
}

void QuizGate::startEvaluation() {
  // The limit itself already blocks: once attempts_ equals it, the learner gets the notice and no
  // quiz opens.
  if (attempts_ < kAttemptLimit) {
    trigger();
    return;
  }
  ui::SnackBar::show(*this, "⚠️ Limite de 3 tentativas atingido. Assista ao vídeo novamente para liberar o quiz.",
                     ui::colors::amber, std::chrono::seconds(4));
}

void QuizGate::backToVideo() {
  // The quiz and the chosen answers are kept, so reopening shows the same selection.
  showing_ = false;
  if (hooks_.resumePlayer) hooks_.resumePlayer();
  notify();
}

void QuizGate::resetAttempts() {
  // Resets the local count only and sends nothing; a quiz applied later brings its own count
  // again.
  attempts_ = 0;
  rebuild();
  notify();
}

void QuizGate::submit() {
  if (answers_.empty() || sending_) return;
  std::vector<int> answers;
  for (const auto& slot : answers_) {
    // One unanswered question abandons the whole submission. Otherwise the list follows question
    // order with zero-based option indexes: third, first and second option become 2, 0, 1.
    if (!slot) return;
    answers.push_back(*slot);
  }
  sending_ = true;
  // Redraws with sending_ already set, which greys the button out until the reply is in.
  refreshSelection();
  // Not the page's task: answers sent are recorded even if the page goes
  // before they have left.
  async::detach(send(std::move(answers), lifetime_.weak()));
}

// The gate may be destroyed while the reply is awaited. Members are therefore read before the
// await, and afterwards the token is checked, on the error path too, before anything of this
// object is touched.
async::Task<void> QuizGate::send(std::vector<int> answers, async::LifetimeToken::Weak alive) {
  std::shared_ptr<services::QuizService> service = sl().get<services::QuizService>();
  nlohmann::json list = answers;
  async::Task<std::optional<nlohmann::json>> submitting = service->submitQuiz(videoId_, std::move(list));
  std::optional<nlohmann::json> reply;
  try {
    reply = co_await submitting;
  } catch (const std::exception& e) {
    log::error(std::string("Error submitting quiz: ") + e.what());
    if (!alive.alive()) co_return;
    sending_ = false;
    refreshSelection();
    co_return;
  }
  if (!alive.alive()) co_return;
  sending_ = false;
  refreshSelection();
  // This coroutine is detached and nobody awaits its errors, so an exception from reading the
  // reply or from a hook is logged here instead of escaping.
  try {
    // Only a literal JSON true passes; a missing field reads as null and a 1 or a "true" compares
    // unequal.
    if (reply && reply->is_object() && reply->value("success", nlohmann::json()) == true) {
      passed_ = true;
      // The overlay is closed and the page told before the history hook runs, so the hook already
      // finds the gate passed and hidden.
      showing_ = false;
      notify();
      if (hooks_.registerHistory) hooks_.registerHistory(std::nullopt, true);
      if (reply->value("newCertificate", nlohmann::json()) == true) {
        // Detached because the refresh concerns the account, not this gate, and may finish after
        // the page has gone.
        async::detach(sl().get<services::AuthService>()->refreshProfile());
        if (hooks_.showAchievement) hooks_.showAchievement();
      } else {
        ui::SnackBar::show(*this, "✅ Quiz aprovado! Você ganhou 10 moedas.", ui::colors::green,
                           std::chrono::seconds(4));
      }
      co_return;
    }
    const nlohmann::json counted =
        reply && reply->is_object() ? reply->value("attempts", nlohmann::json()) : nlohmann::json();
    // The backend's count wins when it is an integer. Without one the attempt is added here, so 1
    // becomes 2.
    attempts_ = counted.is_number_integer() ? counted.get<int>() : attempts_ + 1;
    // The slots are emptied, not removed, so the list keeps its length. The rebuild then unmarks
    // the options and disables sending until each question is answered anew.
    for (auto& slot : answers_) slot.reset();
    rebuild();
    notify();
    if (attempts_ < kAttemptLimit) {
      ui::SnackBar::show(*this, "❌ Incorreto. Tentativas: " + std::to_string(attempts_) + "/3. Tente novamente!",
                         ui::colors::red);
    } else {
      showLimitDialog();
    }
  } catch (const std::exception& e) {
    log::error(std::string("Error submitting quiz: ") + e.what());
  }
}

void QuizGate::showLimitDialog() {
  // The lambda captures nothing on purpose: it is destroyed when this function returns, while its
  // coroutine is still waiting, and captures would go with it. Parameters are copied into the
  // coroutine frame and survive.
  auto run = [](QuizGate* self, async::LifetimeToken::Weak alive) -> async::Task<void> {
    ui::DialogBuilder<bool> builder = [self](ui::DialogHandle<bool> handle) {
      // Kept so that the destructor can dismiss a dialog that is still open.
      self->limitDialog_ = handle;
      return std::unique_ptr<Gtk::Widget>(new QuizLimitDialog(std::move(handle)));
    };
    async::Task<std::optional<bool>> dialog = ui::showDialog<bool>(*self, std::move(builder), false);
    std::optional<bool> understood = co_await dialog;
    // The token comes first because self may be gone by now. A dialog that ended without a value
    // changes nothing, so the quiz stays up.
    if (!alive.alive() || !understood) co_return;
    // The attempt count is left at the limit, so startEvaluation keeps refusing until
    // resetAttempts or a newly applied quiz lowers it.
    self->showing_ = false;
    if (self->hooks_.clearHistoryRegistered) self->hooks_.clearHistoryRegistered();
    if (self->hooks_.restartPlayer) self->hooks_.restartPlayer();
    self->notify();
  };
  tasks_.spawn(run(this, lifetime_.weak()));
}

// Either index out of range gives null. The button still belongs to the gate and is destroyed when
// the question widgets are built anew, so the pointer must not be kept.
Gtk::Button* QuizGate::optionButton(size_t question, size_t option) {
  if (question >= options_.size() || option >= options_[question].size()) return nullptr;
  return options_[question][option].get();
}

void QuizGate::rebuild() {
  counter_.set_text("Tentativas: " + std::to_string(attempts_) + " / 3");
  // One provider is created and then reloaded on each call; adding a new one every time would pile
  // them up on the label.
  if (!counterStyle_) {
    counterStyle_ = Gtk::CssProvider::create();
    counter_.get_style_context()->add_provider(counterStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Amber while fewer than two attempts failed, red from two on.
  counterStyle_->load_from_data(attempts_ < 2 ? "* { color: #FFC107; }" : "* { color: #F44336; }");

  // Anything that is not an object with a question array ends as a count of 0, which empties the
  // list instead of throwing.
  const nlohmann::json questions =
      quiz_ && quiz_->is_object() ? quiz_->value("questions", nlohmann::json::array()) : nlohmann::json::array();
  const size_t count = questions.is_array() ? questions.size() : 0;
  // Keeps one slot per question, which submit and refreshSelection rely on. Choices survive a
  // rebuild as long as the number of questions is the same.
  if (answers_.size() != count) answers_.assign(count, std::nullopt);
  if (options_.size() != count || questionWidgets_.size() != count) {
    // Blocks are taken out of the container before their owners are cleared. The marks are bare
    // pointers to images owned by the rows, so they have to be dropped along with them.
    for (auto& widget : questionWidgets_) questionsBox_.remove(*widget);
    questionWidgets_.clear();
    options_.clear();
    marks_.clear();
    for (size_t q = 0; q < count; ++q) {
      const nlohmann::json& question = questions[q];
      auto block = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
      auto* text = Gtk::manage(new Gtk::Label());
      // A question without a string text still gets its block, showing just its number, so
      // positions on screen keep matching the answer indexes.
      std::string questionText = question.is_object() && question.value("text", nlohmann::json()).is_string()
                                     ? question["text"].get<std::string>()
                                     : "";
      ui::PlainText::set(*text, std::to_string(q + 1) + ". " + questionText);
      text->set_line_wrap(true);
      text->set_xalign(0);
      styleQuizWidget(*text, "color: white; font-weight: bold;");
      block->pack_start(*text, Gtk::PACK_SHRINK);
      std::vector<std::unique_ptr<Gtk::Button>> rows;
      std::vector<Gtk::Image*> marks;
      const nlohmann::json optionList =
          question.is_object() ? question.value("options", nlohmann::json::array()) : nlohmann::json::array();
      for (size_t o = 0; optionList.is_array() && o < optionList.size(); ++o) {
        // An option that is not a string is shown as its JSON text, so the number 42 reads 42 and
        // no index is skipped.
        const std::string optionText =
            optionList[o].is_string() ? optionList[o].get<std::string>() : optionList[o].dump();
        auto row = std::make_unique<Gtk::Button>();
        auto* label = Gtk::manage(new Gtk::Label());
        ui::PlainText::set(*label, optionText);
        label->set_line_wrap(true);
        label->set_xalign(0);
        // The mark sits in the row's own box: a button's image replaces a
        // child it did not make, which would take the text away.
        auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
        auto* mark = Gtk::manage(new Gtk::Image());
        content->pack_start(*mark, Gtk::PACK_SHRINK);
        content->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
        row->add(*content);
        marks.push_back(mark);
        nameQuizControl(*row, optionText);
        // Both indexes are captured by value, since the loop variables are gone by the time of a
        // click. Choosing another option overwrites the slot, so a question holds one answer at
        // most. The bounds check covers a list that has become shorter.
        row->signal_clicked().connect([this, q, o] {
          if (q < answers_.size()) answers_[q] = int(o);
          refreshSelection();
        });
        block->pack_start(*row, Gtk::PACK_SHRINK);
        rows.push_back(std::move(row));
      }
      options_.push_back(std::move(rows));
      // Pushed in step with options_, because refreshSelection uses the same pair of indexes for a
      // row and its mark.
      marks_.push_back(std::move(marks));
      block->show_all();
      questionsBox_.pack_start(*block, Gtk::PACK_SHRINK);
      questionWidgets_.push_back(std::move(block));
    }
  }
  refreshSelection();
}

void QuizGate::refreshSelection() {
  // Starts false when there are no questions, and a single empty slot turns it false: with two of
  // three answered, sending stays disabled.
  bool complete = !answers_.empty();
  for (size_t q = 0; q < options_.size(); ++q) {
    const std::optional<int> chosen = q < answers_.size() ? answers_[q] : std::nullopt;
    if (!chosen) complete = false;
    for (size_t o = 0; o < options_[q].size(); ++o) {
      Gtk::Button& row = *options_[q][o];
      const bool selected = chosen && *chosen == int(o);
      // Each row is set in both directions on every pass, so the option chosen before loses its
      // mark and accent without being tracked.
      marks_[q][o]->set_from_icon_name(selected ? "emblem-ok-symbolic" : "radio-symbolic", Gtk::ICON_SIZE_BUTTON);
      // The chosen option is filled with the accent, the others are tiles.
      if (selected) {
        row.get_style_context()->remove_class("dark-tile");
        row.get_style_context()->add_class("suggested-action");
      } else {
        row.get_style_context()->remove_class("suggested-action");
        row.get_style_context()->add_class("dark-tile");
      }
    }
  }
  // Being the only place that sets the button's sensitivity, this must run after each change to
  // the answers or to sending_.
  send_.set_sensitive(complete && !sending_);
}

}  // namespace quorlen::app
