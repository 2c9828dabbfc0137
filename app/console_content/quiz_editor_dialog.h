#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stack.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/ui/overlays/dialog_box.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/theme/colors.h"

namespace quorlen::app {

class AppLocalizations;

// The quiz of one library video: three questions of four options, one
// marked correct, filled by hand, by the AI generator or from a file. Stored
// questions past the third are not shown and are sent back unchanged. The
// dialog keeps its record alive: a reload may replace the list under it.
class QuizEditorDialog : public ui::DialogBox {
 public:
  static constexpr int kShown = 3;

  // `reload` runs after a successful save or removal.
  QuizEditorDialog(ui::DialogHandle<bool> handle, std::shared_ptr<nlohmann::json> record,
                   std::vector<nlohmann::ordered_json> questions, std::function<void()> reload);
  ~QuizEditorDialog() override;

  // ---- For tests and automation ----------------------------------------------
  Gtk::Entry& questionEntry(int question) { return cards_[question].text; }
  Gtk::Entry& optionEntry(int question, int option) { return cards_[question].options[option]; }
  Gtk::RadioButton& correctButton(int question, int option) { return cards_[question].correct[option]; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& aiButton() { return ai_; }
  Gtk::Button& importButton() { return import_; }
  // Null when the video has no stored quiz.
  Gtk::Button* removeButton() { return remove_.get(); }
  bool generating() const { return generating_; }
  // The working list as it stands (fields copied at the last save).
  const std::vector<nlohmann::ordered_json>& questions() const { return questions_; }

 private:
  struct Card {
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::Label heading;
    Gtk::Entry text;
    Gtk::Label optionsHeading;
    std::array<Gtk::Entry, 4> options;
    std::array<Gtk::RadioButton, 4> correct;
    // Active when the correct index is outside 0-3: no option shows marked.
    Gtk::RadioButton none;
  };

  void applyTexts();
  const AppLocalizations& texts() const;
  void showQuestion(int index);
  void copyFields();
  void saveQuiz();
  async::Task<void> send(std::vector<nlohmann::ordered_json> questions, async::LifetimeToken::Weak alive);
  async::Task<void> generate(async::LifetimeToken::Weak alive);
  async::Task<void> importFile(async::LifetimeToken::Weak alive);
  async::Task<void> removeQuiz(async::LifetimeToken::Weak alive);
  void message(const std::string& text, std::optional<ui::Color> colour);

  ui::DialogHandle<bool> handle_;
  std::shared_ptr<nlohmann::json> record_;
  std::vector<nlohmann::ordered_json> questions_;
  std::function<void()> reload_;
  bool generating_ = false;
  Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label title_;
  Gtk::Button ai_;
  Gtk::Button import_;
  Gtk::Stack body_;
  Gtk::Box cardsColumn_{Gtk::ORIENTATION_VERTICAL, 12};
  std::array<Card, kShown> cards_;
  Gtk::Label waitingTitle_;
  Gtk::Label waitingNote_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<Gtk::Button> remove_;
  Gtk::Button cancel_;
  Gtk::Button save_;
  async::LifetimeToken lifetime_;
};

// Reads the stored quiz of `record` and opens the editor above `parent`
// while `parentAlive` holds. A video marked with a quiz whose read failed
// opens nothing and says so: three blanks saved over it would lose it. One
// the backend answers 404 for has none, and opens blank.
async::Task<void> showQuizDialog(Gtk::Widget& parent, std::shared_ptr<nlohmann::json> record,
                                 async::LifetimeToken::Weak parentAlive, std::function<void()> reload);

}  // namespace quorlen::app
