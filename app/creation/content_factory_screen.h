#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/textview.h>
#include <nlohmann/json.hpp>

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/overlays/dialog_handle.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class AvatarSelectorWidget;
class ContentFactoryProvider;

// The console's AI content factory (a tab body, without a title bar): pick a
// document, which the backend turns into a script of scenes and a quiz; give
// the course a title, a presenter and a voice; edit the presenter's texts and
// the questions; send it for rendering.
//
// Everything shown follows the shared ContentFactoryProvider, which outlives
// the page; the editors are the page's working copies, written back into the
// held script when a correct answer is chosen or the render is asked for.
// A script already held when the page is built gets its editors at once (the
// console was reopened). Each question shows one row per option it holds.
class ContentFactoryScreen : public Gtk::Box {
 public:
  ContentFactoryScreen();
  ~ContentFactoryScreen() override;

  // The document button: open-file dialog, size check, reading and Base64
  // off the UI loop, then script generation.
  void handlePickFile();
  // The render button.
  void handleRenderVideo();

  // A document is being chosen or read (before its script is asked for).
  bool isPicking() const { return picking_; }
  const std::string& selectedAvatarId() const { return selectedAvatarId_; }
  const std::string& selectedVoiceStyle() const { return selectedVoiceStyle_; }

  // The controls as last built (nullptr or empty when not shown).
  ui::Rebuilder& body() { return body_; }
  Gtk::Entry& titleField() { return title_; }
  Gtk::Button* pickButton() const { return pick_; }
  Gtk::Button* resetButton() const { return reset_; }
  Gtk::Button* renderButton() const { return render_; }
  AvatarSelectorWidget* selector() const { return selector_; }
  std::vector<Gtk::TextView*> sceneEditors() const;
  std::vector<Gtk::Entry*> questionEditors() const;
  // The option rows of question `question` as shown: one field and one radio
  // button per option.
  std::vector<Gtk::Entry*> optionEditors(std::size_t question) const;
  std::vector<Gtk::RadioButton*> optionRadios(std::size_t question) const;
  // The success dialog's two buttons while it is open, else nullptr.
  Gtk::Button* dialogCloseButton() const { return dialogClose_; }
  Gtk::Button* dialogCuratorButton() const { return dialogCurator_; }

 private:
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildHeader(const AppLocalizations& l10n);
  Gtk::Widget* buildDocumentCard(const AppLocalizations& l10n, const ContentFactoryProvider& state);
  Gtk::Widget* buildEditor(const AppLocalizations& l10n, const ContentFactoryProvider& state);
  Gtk::Widget* buildQuestion(const AppLocalizations& l10n, const nlohmann::ordered_json& question, std::size_t index);
  void initializeControllers(const nlohmann::ordered_json& script);
  void clearControllers();
  void chooseCorrectAnswer(std::size_t question, std::size_t position);
  void resetFactory();
  void closeSuccessDialog();
  void forgetSession();
  async::Task<void> pickFile();
  async::Task<void> renderVideo();
  void onGenerated(bool generated);
  void onRendered(bool accepted);
  async::Task<void> showSuccessDialog();
  void say(std::string text, bool orange);
  ContentFactoryProvider* provider() const;

  std::string selectedAvatarId_;
  std::string selectedVoiceStyle_ = "Formal";
  Gtk::Entry title_;
  std::vector<std::unique_ptr<Gtk::TextView>> sceneControllers_;
  std::vector<std::unique_ptr<Gtk::Entry>> questionControllers_;
  std::vector<std::vector<std::unique_ptr<Gtk::Entry>>> optionControllers_;
  // The editors belong to the script held when they were made; a script
  // arriving any other way gets fresh ones at the next build.
  bool editorsMade_ = false;
  bool picking_ = false;
  bool building_ = false;

  ui::Rebuilder body_;
  Gtk::Button* pick_ = nullptr;
  Gtk::Button* reset_ = nullptr;
  Gtk::Button* render_ = nullptr;
  AvatarSelectorWidget* selector_ = nullptr;
  std::vector<std::vector<Gtk::RadioButton*>> radios_;
  Gtk::Button* dialogClose_ = nullptr;
  Gtk::Button* dialogCurator_ = nullptr;
  std::optional<ui::DialogHandle<bool>> dialog_;
  async::TaskScope tasks_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
