#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"

namespace quorlen::app {

class AiModerationProvider;
class AppLocalizations;

// The curator's review page of one AI draft (used only by the curator's
// sources): title and transcript on the first tab, the generated quiz on the
// second, and a button that approves the draft with the edits. Works on its
// own copies; the draft it was given is never changed. Approves through the
// curator's AiModerationProvider, so an approved draft has left the list when
// the curator shows again.
class AiDraftEditScreen : public Gtk::Box {
 public:
  AiDraftEditScreen(nlohmann::ordered_json draft, std::shared_ptr<AiModerationProvider> moderation);
  ~AiDraftEditScreen() override;

  const nlohmann::ordered_json& draft() const { return draft_; }
  const std::vector<nlohmann::ordered_json>& quizQuestions() const { return quizQuestions_; }
  bool isPublishing() const { return publishing_; }

  // The editors of one question, for tests and the accessibility tree.
  struct QuestionEditor {
    Gtk::Label header;
    Gtk::Entry text;
    Gtk::Label optionsLabel;
    std::vector<std::unique_ptr<Gtk::Box>> rows;
    std::vector<std::unique_ptr<Gtk::RadioButton>> radios;
    std::vector<std::unique_ptr<Gtk::Entry>> options;
    Gtk::RadioButton::Group group;
  };
  Gtk::Label& titleBarLabel() { return titleBar_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Notebook& tabs() { return tabs_; }
  Gtk::Entry& titleEntry() { return title_; }
  Gtk::TextView& transcriptView() { return transcript_; }
  Gtk::Label& previewUrlLabel() { return previewUrl_; }
  Gtk::Label* noQuizLabel() const { return noQuiz_; }
  std::vector<std::unique_ptr<QuestionEditor>>& questionEditors() { return editors_; }
  // The shown correct option of a question: "correctIndex" cut to a whole
  // number, 0 when missing; kNoOption when that points at none of its options.
  static constexpr std::size_t kNoOption = std::size_t(-1);
  std::size_t correctIndex(std::size_t question) const;
  Gtk::Button& publishButton() { return publish_; }
  Gtk::Label& publishLabel() { return publishText_; }

  // What the publish button runs.
  void handleApprove();

 private:
  static async::Task<void> awaitApproval(async::Task<bool> approving, async::LifetimeToken::Weak page,
                                         AiDraftEditScreen* self);
  void finishApproval(bool approved);
  // Takes the page off its navigator (the back arrow, an approval, a change of session).
  void leavePage();
  void markCorrect(std::size_t question);
  const AppLocalizations& texts() const;
  // Sets every shown text in the active language (again after a switch).
  void applyTexts();
  void updatePublishButton();
  Gtk::Widget* buildMetadataTab();
  Gtk::Widget* buildQuizTab();

  nlohmann::ordered_json draft_;
  std::shared_ptr<AiModerationProvider> moderation_;
  std::vector<nlohmann::ordered_json> quizQuestions_;
  bool publishing_ = false;
  // The user or tenant changed: this draft is no longer theirs to approve.
  bool sessionEnded_ = false;

  // Built once; a language switch only sets the texts again.
  Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Label titleBar_;
  Gtk::Notebook tabs_;
  Gtk::Label metadataTab_;
  Gtk::Label quizTab_;
  Gtk::Label notice_;
  Gtk::Label titleLabel_;
  Gtk::Entry title_;
  Gtk::Label transcriptLabel_;
  Gtk::TextView transcript_;
  Gtk::ScrolledWindow transcriptFrame_;
  Gtk::Label previewLabel_;
  Gtk::Label previewUrl_;
  Gtk::Label* noQuiz_ = nullptr;
  std::vector<std::unique_ptr<QuestionEditor>> editors_;
  Gtk::Button publish_;
  Gtk::Box publishContent_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image publishIcon_;
  Gtk::Widget* publishSpinner_ = nullptr;
  Gtk::Label publishText_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
