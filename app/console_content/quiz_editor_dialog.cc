/*
 * Runs the quiz editor of one video, from reading the stored quiz to saving or deleting it. The
 * working list of questions is the shared state: showQuestion copies an entry into its card, the
 * radio buttons write the correct index back at once, and the typed texts return to the list when
 * a save starts. Generated and imported questions replace entries of that list and are then shown
 * the same way. Each network or file step is a coroutine that checks, after waiting, that the
 * dialog still exists and is open before it touches a member.
 */
#include "app/console_content/quiz_editor_dialog.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/console/console_language.h"
#include "app/console_content/company_video_record.h"
#include "app/console_content/quiz_import.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/video_service.h"
#include "platform/async/offload.h"
#include "platform/services/file_chooser.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// Option 1 starts as the correct one, so a new question already passes the mark check and fails a
// save just for its empty texts.
nlohmann::ordered_json quizBlankQuestion() {
  nlohmann::ordered_json question;
  question["text"] = "";
  question["options"] = std::vector<std::string>(4, "");
  question["correctIndex"] = 0;
  return question;
}

// A template because stored entries are plain json while the working list holds ordered_json.
// Anything that is not a string reads as empty.
template <typename Json>
std::string quizTextOf(const Json& value) {
  return value.is_string() ? value.template get<std::string>() : "";
}

// A stored question as the editor works on it; fewer than four options get
// empty fields, which the save check then asks for.
nlohmann::ordered_json quizStoredQuestion(const nlohmann::json& entry) {
  nlohmann::ordered_json question = quizBlankQuestion();
  if (!entry.is_object()) return question;
  question["text"] = quizTextOf(entry.value("text", nlohmann::json()));
  std::vector<std::string> options;
  if (entry.contains("options") && entry["options"].is_array()) {
    // An option that is not a string becomes an empty one instead of being skipped, so the options
    // after it keep their positions and correctIndex still points at the same text.
    for (const auto& option : entry["options"]) options.push_back(option.is_string() ? option.get<std::string>() : "");
  }
  while (options.size() < 4) options.emplace_back();
  question["options"] = options;
  // The range is not checked here. A stored 7 is kept, shows no option as marked, and is refused
  // by the save check until the user picks one.
  if (entry.contains("correctIndex") && entry["correctIndex"].is_number_integer()) {
    question["correctIndex"] = entry["correctIndex"].get<long long>();
  }
  return question;
}

// The text and options keys must exist, since reading through a const reference cannot add them;
// copyFields guarantees that before a save. Nothing is trimmed, so a single blank counts as
// filled.
bool quizQuestionFilled(const nlohmann::ordered_json& question) {
  if (!question["text"].is_string() || question["text"].get<std::string>().empty()) return false;
  const auto& options = question["options"];
  if (!options.is_array() || options.size() < 4) return false;
  for (const auto& option : options) {
    if (!option.is_string() || option.get<std::string>().empty()) return false;
  }
  return true;
}

bool quizQuestionMarked(const nlohmann::ordered_json& question) {
  const auto& index = question["correctIndex"];
  return index.is_number_integer() && index.get<long long>() >= 0 && index.get<long long>() <= 3;
}

}  // namespace

// The record must not be null: it is dereferenced below and again by each request. The list is
// padded to three questions before the cards are filled, because showQuestion and the radio
// handlers index it without a bounds check.
QuizEditorDialog::QuizEditorDialog(ui::DialogHandle<bool> handle, std::shared_ptr<nlohmann::json> record,
                                   std::vector<nlohmann::ordered_json> questions, std::function<void()> reload)
    : ui::DialogBox(Gtk::ORIENTATION_VERTICAL, 12, 520),
      handle_(std::move(handle)),
      record_(std::move(record)),
      questions_(std::move(questions)),
      reload_(std::move(reload)) {
  while (questions_.size() < kShown) questions_.push_back(quizBlankQuestion());
  set_border_width(20);
  set_size_request(-1, 600);
  get_style_context()->add_class("dialog");

  title_.set_xalign(0);
  // It wraps, so the dialog fits a narrow window.
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class("title");
  titleRow_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  ai_.set_image_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The coroutine gets a weak token because it can outlive the dialog; the token lets it find that
  // out without touching a member.
  ai_.signal_clicked().connect([this] { async::detach(generate(lifetime_.weak())); });
  import_.set_image_from_icon_name("document-open-symbolic", Gtk::ICON_SIZE_BUTTON);
  import_.signal_clicked().connect([this] { async::detach(importFile(lifetime_.weak())); });
  titleRow_.pack_end(import_, Gtk::PACK_SHRINK);
  titleRow_.pack_end(ai_, Gtk::PACK_SHRINK);
  pack_start(titleRow_, Gtk::PACK_SHRINK);

  for (int q = 0; q < kShown; ++q) {
    Card& card = cards_[q];
    card.heading.set_xalign(0);
    card.box.pack_start(card.heading, Gtk::PACK_SHRINK);
    card.box.pack_start(card.text, Gtk::PACK_SHRINK);
    card.optionsHeading.set_xalign(0);
    card.box.pack_start(card.optionsHeading, Gtk::PACK_SHRINK);
    // The four option buttons join the group of the extra button "none", which is not packed into
    // the card. GTK keeps one button of a group active, so this is what allows a card to show no
    // mark.
    Gtk::RadioButton::Group group = card.none.get_group();
    for (int o = 0; o < 4; ++o) {
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
      card.correct[o].set_group(group);
      card.correct[o].signal_toggled().connect([this, q, o] {
        // The signal fires for the button switched off as well as the one switched on. Moving the
        // mark from option 0 to option 2 calls both handlers, and the active test lets just the 2
        // be written.
        if (cards_[q].correct[o].get_active()) questions_[q]["correctIndex"] = o;
      });
      line->pack_start(card.correct[o], Gtk::PACK_SHRINK);
      line->pack_start(card.options[o], Gtk::PACK_EXPAND_WIDGET);
      card.box.pack_start(*line, Gtk::PACK_SHRINK);
    }
    cardsColumn_.pack_start(card.box, Gtk::PACK_SHRINK);
    // The handlers above are already connected here, so filling the card triggers them;
    // showQuestion puts the stored index back afterwards.
    showQuestion(q);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(cardsColumn_);
  body_.add(*scroller, "cards");
  auto* waiting = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  waiting->set_valign(Gtk::ALIGN_CENTER);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  waiting->pack_start(*spinner, Gtk::PACK_SHRINK);
  waiting->pack_start(waitingTitle_, Gtk::PACK_SHRINK);
  waiting->pack_start(waitingNote_, Gtk::PACK_SHRINK);
  body_.add(*waiting, "generating");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  save_.signal_clicked().connect([this] { saveQuiz(); });
  cancel_.signal_clicked().connect([this] { handle_.close(false); });
  actions_.pack_end(save_, Gtk::PACK_SHRINK);
  actions_.pack_end(cancel_, Gtk::PACK_SHRINK);
  // The button exists just for a video that has a quiz, so other code must test remove_ before
  // using it.
  if (CompanyVideoRecord::hasQuiz(*record_)) {
    remove_ = std::make_unique<Gtk::Button>();
    remove_->get_style_context()->add_class("destructive-action");
    remove_->signal_clicked().connect([this] { async::detach(removeQuiz(lifetime_.weak())); });
    actions_.pack_start(*remove_, Gtk::PACK_SHRINK);
  }
  pack_end(actions_, Gtk::PACK_SHRINK);
  // This has to come before the page is chosen: a Gtk::Stack does not switch to a child that is
  // not visible.
  show_all();
  body_.set_visible_child("cards");
  // Registered last, when the optional remove button has been created, so the callback can label
  // it too.
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations&) { applyTexts(); });
}

QuizEditorDialog::~QuizEditorDialog() = default;

const AppLocalizations& QuizEditorDialog::texts() const { return ConsoleLanguage::of(*this); }

// Sets labels, hints, tooltips and accessible names but leaves the contents of the entries alone,
// so a language change does not lose typed text.
void QuizEditorDialog::applyTexts() {
  const AppLocalizations& l10n = texts();
  title_.set_text(l10n.quizTitle());
  ai_.set_tooltip_text(l10n.quizAiTooltip());
  ai_.get_accessible()->set_name(l10n.quizAiTooltip());
  import_.set_tooltip_text(l10n.quizImportTooltip());
  import_.get_accessible()->set_name(l10n.quizImportTooltip());
  for (int q = 0; q < kShown; ++q) {
    Card& card = cards_[q];
    // Cards count from 0 and the user from 1: card 0 is shown with the number 1.
    const std::string question = l10n.quizQuestion() + std::to_string(q + 1);
    card.heading.set_text(question);
    card.text.set_placeholder_text(l10n.quizQuestionHint());
    card.text.get_accessible()->set_name(question);
    card.optionsHeading.set_text(l10n.quizOptionsHeading());
    for (int o = 0; o < 4; ++o) {
      const std::string option = l10n.quizOption() + std::to_string(o + 1);
      // The radio buttons carry no label of their own, so a screen reader needs the question and
      // the option in the name.
      card.correct[o].get_accessible()->set_name(question + ", " + option);
      card.options[o].set_placeholder_text(option);
      card.options[o].get_accessible()->set_name(question + ", " + option);
    }
  }
  waitingTitle_.set_text(l10n.quizGenerating1());
  waitingNote_.set_text(l10n.quizGenerating2());
  save_.set_label(l10n.quizSave());
  save_.get_accessible()->set_name(l10n.quizSave());
  cancel_.set_label(l10n.libCancel());
  cancel_.get_accessible()->set_name(l10n.libCancel());
  if (remove_) {
    remove_->set_label(l10n.quizRemove());
    remove_->get_accessible()->set_name(l10n.quizRemove());
  }
}

// Overwrites whatever is typed in the card with the list's entry, so callers replace
// questions_[index] first. The index must be below kShown.
void QuizEditorDialog::showQuestion(int index) {
  Card& card = cards_[index];
  // A copy: setting the radio below writes the index into the list.
  const nlohmann::ordered_json question = questions_[index];
  card.text.set_text(quizTextOf(question.value("text", nlohmann::ordered_json())));
  const nlohmann::ordered_json options = question.value("options", nlohmann::ordered_json::array());
  for (int o = 0; o < 4; ++o) {
    // Missing options show as empty fields, and options past the fourth have no field.
    card.options[o].set_text(options.is_array() && o < static_cast<int>(options.size()) ? quizTextOf(options[o]) : "");
  }
  const nlohmann::ordered_json index_ = question.value("correctIndex", nlohmann::ordered_json());
  // A missing or non-integer index becomes -1, which falls outside 0 to 3 and selects the hidden
  // button.
  const long long correct = index_.is_number_integer() ? index_.get<long long>() : -1;
  if (correct >= 0 && correct <= 3)
    card.correct[correct].set_active(true);
  else
    card.none.set_active(true);
  // Setting the radio writes the index back; keep the value as it was.
  questions_[index]["correctIndex"] = index_;
}

// Brings the typed texts into the list before it is checked and sent. The correct index is not
// copied, since the radio handlers have already written it. Options past the fourth and questions
// past the third are left as they are.
void QuizEditorDialog::copyFields() {
  for (int q = 0; q < kShown; ++q) {
    nlohmann::ordered_json& question = questions_[q];
    question["text"] = cards_[q].text.get_text();
    if (!question["options"].is_array()) question["options"] = nlohmann::ordered_json::array();
    while (question["options"].size() < 4) question["options"].push_back("");
    // The entry returns a Glib::ustring; the conversion gives the JSON value a plain std::string.
    for (int o = 0; o < 4; ++o) question["options"][o] = std::string(cards_[q].options[o].get_text());
  }
}

void QuizEditorDialog::message(const std::string& text, std::optional<ui::Color> colour) {
  ui::SnackBar::show(*this, text, colour);
}

// Empty texts are looked for in all shown questions before marks are. If question 1 has no mark
// and question 3 has an empty option, the message is about the empty text.
void QuizEditorDialog::saveQuiz() {
  copyFields();
  // Only the questions shown are checked: the others cannot be edited here.
  for (int q = 0; q < kShown; ++q) {
    if (!quizQuestionFilled(questions_[q])) {
      message(texts().quizInvalid(), ui::colors::orange);
      return;
    }
  }
  for (int q = 0; q < kShown; ++q) {
    if (!quizQuestionMarked(questions_[q])) {
      message(texts().quizNoCorrect(), ui::colors::orange);
      return;
    }
  }
  // Hands over a copy of the whole list, hidden questions included, so edits made while the
  // request runs do not change what is sent.
  async::detach(send(questions_, lifetime_.weak()));
}

async::Task<void> QuizEditorDialog::send(std::vector<nlohmann::ordered_json> questions,
                                         async::LifetimeToken::Weak alive) {
  auto service = sl().get<services::VideoService>();
  std::optional<std::string> failure =
      co_await service->updateQuiz(CompanyVideoRecord::publicId(*record_), std::move(questions));
  // The token comes first in the test: handle_ is a member and may be read only while the dialog
  // exists.
  if (!alive.alive() || !handle_.isOpen()) co_return;
  // A value here is the error text and an empty optional means success. After an error the dialog
  // stays open with its fields intact, so the user can try again.
  if (failure) {
    message(texts().quizSaveError() + *failure, ui::colors::red);
    co_return;
  }
  const std::string done = texts().quizSaved();
  message(done, ui::colors::green);
  if (reload_) reload_();
  // Closing comes last, after the message and the reload, which both use the dialog's members.
  handle_.close(true);
}

async::Task<void> QuizEditorDialog::generate(async::LifetimeToken::Weak alive) {
  // The flag stops a second run while one is waiting, whatever started it; the disabled button
  // shows the same state to the user.
  if (generating_) co_return;
  generating_ = true;
  ai_.set_sensitive(false);
  body_.set_visible_child("generating");
  auto service = sl().get<services::VideoService>();
  std::optional<nlohmann::json> reply = co_await service->generateQuiz(CompanyVideoRecord::publicId(*record_));
  if (!alive.alive() || !handle_.isOpen()) co_return;
  // The editor is restored before the reply is examined, so a failed generation also leads back to
  // the cards with their former contents.
  generating_ = false;
  ai_.set_sensitive(true);
  body_.set_visible_child("cards");
  if (!reply || !reply->is_object() || !reply->contains("questions") || !(*reply)["questions"].is_array()) {
    message(texts().quizAiEmpty(), ui::colors::red);
    co_return;
  }
  try {
    // Entries are collected here first and applied after the loop. If the third one is malformed,
    // the exception leaves the first two unapplied and the cards unchanged.
    std::vector<nlohmann::ordered_json> generated;
    for (const auto& entry : (*reply)["questions"]) {
      // Stops at three, so a fourth entry is neither used nor validated.
      if (generated.size() == kShown) break;
      // Keys absent from the entry keep the blank's values: empty texts, and 0 as the correct
      // index.
      nlohmann::ordered_json question = quizBlankQuestion();
      if (!entry.is_object()) throw std::runtime_error("pergunta inválida");
      if (entry.contains("text")) {
        if (!entry["text"].is_string()) throw std::runtime_error("\"text\" não é um texto");
        question["text"] = entry["text"];
      }
      if (entry.contains("options")) {
        const auto& options = entry["options"];
        // Stricter than for a stored question, where missing options are padded with empty ones.
        if (!options.is_array() || options.size() < 4) throw std::runtime_error("menos de quatro opções");
        // Within this block the vector hides the method texts(), so localised messages cannot be
        // fetched here.
        std::vector<std::string> texts;
        for (const auto& option : options) {
          if (!option.is_string()) throw std::runtime_error("opção que não é um texto");
          texts.push_back(option.get<std::string>());
        }
        question["options"] = texts;
      }
      if (entry.contains("correctIndex")) {
        if (!entry["correctIndex"].is_number_integer()) throw std::runtime_error("\"correctIndex\" não é um inteiro");
        // Any integer is accepted. One outside 0 to 3 leaves the card without a mark, and the save
        // then asks for it.
        question["correctIndex"] = entry["correctIndex"];
      }
      generated.push_back(std::move(question));
    }
    // With two generated questions the third card keeps what it holds, including text not yet
    // copied to the list.
    for (std::size_t i = 0; i < generated.size(); ++i) {
      questions_[i] = std::move(generated[i]);
      showQuestion(static_cast<int>(i));
    }
    message(texts().quizAiDone(), ui::colors::purple);
  } catch (const std::exception& e) {
    message(texts().quizAiError() + std::string(e.what()), ui::colors::red);
  }
}

async::Task<void> QuizEditorDialog::importFile(async::LifetimeToken::Weak alive) {
  // Without a registered file chooser the button does nothing.
  if (!sl().isRegistered<services::FileChooser>()) co_return;
  std::shared_ptr<services::FileChooser> chooser = sl().get<services::FileChooser>();
  services::OpenFileOptions options;
  options.title = texts().quizImportTooltip();
  options.filters.push_back({"Quiz", {"*.json", "*.csv", "*.txt"}, {}});
  std::optional<std::filesystem::path> path = co_await chooser->openFile(std::move(options));
  // No path means nothing was chosen, so the import ends without a message.
  if (!path || !alive.alive() || !handle_.isOpen()) co_return;
  std::string failure;
  try {
    std::filesystem::path source = *path;
    // The reader captures a copy of the path and nothing of the dialog, so it can finish after the
    // dialog has closed. Binary mode hands the parser the bytes unaltered.
    auto read = [source]() {
      std::ifstream file(source, std::ios::binary);
      if (!file) throw std::runtime_error("não foi possível ler o arquivo");
      std::ostringstream bytes;
      bytes << file.rdbuf();
      return bytes.str();
    };
    std::string bytes = co_await async::offload(std::move(read));
    if (!alive.alive() || !handle_.isOpen()) co_return;
    // The file name goes along with the bytes. If parsing throws, the catch below takes over
    // before any question has been replaced.
    std::vector<nlohmann::ordered_json> imported = QuizImport::parse(path->filename().string(), std::move(bytes));
    if (imported.empty()) co_return;
    // From a file of five questions, entries 0 to 2 are applied and the other two dropped; stored
    // questions past the third are not replaced.
    for (std::size_t i = 0; i < imported.size() && i < kShown; ++i) {
      questions_[i] = std::move(imported[i]);
      showQuestion(static_cast<int>(i));
    }
    message(texts().quizImported(), ui::colors::green);
    co_return;
  } catch (const std::exception& e) {
    // The handler only keeps the text, because the error can arrive after the dialog has gone; the
    // check below decides whether it may be shown.
    failure = e.what();
  }
  if (!alive.alive() || !handle_.isOpen()) co_return;
  message(texts().quizImportError() + failure, ui::colors::red);
}

async::Task<void> QuizEditorDialog::removeQuiz(async::LifetimeToken::Weak alive) {
  const AppLocalizations& l10n = texts();
  // This handle belongs to the confirmation, not to the editor. Its buttons hold copies of it and
  // close just the confirmation with the answer.
  ui::DialogBuilder<bool> builder = [&l10n](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_border_width(20);
    box->get_style_context()->add_class("dialog");
    auto* title = Gtk::make_managed<Gtk::Label>(l10n.quizRemove());
    title->set_xalign(0);
    box->pack_start(*title, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Label>(l10n.quizRemoveAsk());
    text->set_line_wrap(true);
    box->pack_start(*text, Gtk::PACK_SHRINK);
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* confirm = Gtk::make_managed<Gtk::Button>(l10n.quizRemoveConfirm());
    confirm->get_style_context()->add_class("destructive-action");
    confirm->signal_clicked().connect([handle] { handle.close(true); });
    auto* cancel = Gtk::make_managed<Gtk::Button>(l10n.libCancelUpper());
    cancel->signal_clicked().connect([handle] { handle.close(false); });
    actions->pack_end(*confirm, Gtk::PACK_SHRINK);
    actions->pack_end(*cancel, Gtk::PACK_SHRINK);
    box->pack_end(*actions, Gtk::PACK_SHRINK);
    box->show_all();
    return box;
  };
  std::optional<bool> confirmed = co_await ui::showDialog<bool>(*this, std::move(builder));
  // Closing the question without an answer counts as no. The editor may also have gone while it
  // was open, hence the second half of the test.
  if (!confirmed || !*confirmed || !alive.alive() || !handle_.isOpen()) co_return;
  auto service = sl().get<services::VideoService>();
  std::optional<std::string> failure = co_await service->deleteQuiz(CompanyVideoRecord::publicId(*record_));
  if (!alive.alive() || !handle_.isOpen()) co_return;
  // If the deletion fails the editor stays open, and neither the reload nor the close runs.
  if (failure) {
    message(texts().quizRemoveError() + *failure, ui::colors::red);
    co_return;
  }
  message(texts().quizRemoved(), ui::colors::green);
  if (reload_) reload_();
  handle_.close(true);
}

// The record is taken by value so that the coroutine shares ownership of it across the waits,
// while parent is a plain reference and must not be touched until parentAlive has been checked.
async::Task<void> showQuizDialog(Gtk::Widget& parent, std::shared_ptr<nlohmann::json> record,
                                 async::LifetimeToken::Weak parentAlive, std::function<void()> reload) {
  using Stored = services::VideoService::StoredQuiz;
  auto service = sl().get<services::VideoService>();
  Stored stored = co_await service->readQuizAdmin(CompanyVideoRecord::publicId(*record));
  if (!parentAlive.alive() || !ui::WidgetLifetime::pageShown(parent)) co_return;
  std::vector<nlohmann::ordered_json> questions;
  if (stored.state == Stored::State::Found && stored.quiz.contains("questions") &&
      stored.quiz["questions"].is_array()) {
    for (const auto& entry : stored.quiz["questions"]) questions.push_back(quizStoredQuestion(entry));
  } else if (stored.state == Stored::State::Failed && CompanyVideoRecord::hasQuiz(*record)) {
    // Only a failed read refuses: after a 404 the list's flag is stale, and
    // a blank editor lets the quiz be made again.
    ui::SnackBar::show(parent, ConsoleLanguage::of(parent).quizLoadFailed(), ui::colors::red);
    co_return;
  }
  // The lambda is mutable because it moves the questions and the callback into the dialog, so it
  // can serve for one dialog only.
  ui::DialogBuilder<bool> builder = [record, questions = std::move(questions),
                                     reload = std::move(reload)](ui::DialogHandle<bool> handle) mutable {
    return std::unique_ptr<Gtk::Widget>(
        std::make_unique<QuizEditorDialog>(std::move(handle), record, std::move(questions), std::move(reload)));
  };
  // The result is ignored, since the dialog itself calls reload after a save or removal.
  co_await ui::showDialog<bool>(parent, std::move(builder));
}

}  // namespace quorlen::app
