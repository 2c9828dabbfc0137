#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "app/learning/ai_chat_body.h"
#include "app/learning/ai_chat_composer.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AiChatProvider;
class AppLocalizations;
class AiChatBubble;
class AiSource;

// The page on which a learner asks the AI tutor about the company's
// training. Every visit starts a new conversation and reloads the history;
// all state lives in the shared AiChatProvider, which outlives the page.
// A cited passage opens the feed at its video and second.
class AiChatScreen : public Gtk::Overlay {
 public:
  // What the body shows, decided at every build.
  using Body = AiChatBody::Shown;

  static constexpr const char* kSuggestions[] = {
      "Qual a política de reembolso para viagens corporativas?",
      "Como funciona o compliance da empresa sobre presentes?",
      "Quais são as principais normas de segurança do trabalho?",
  };

  AiChatScreen();
  ~AiChatScreen() override;

  // The send button's action: the field's text, trimmed, unless blank.
  void sendMessage();
  void openHistory();
  void closeHistory();
  bool historyOpen() const { return scrim_.get_visible(); }

  Body body() const { return chat_.shown(); }
  ui::Rebuilder& content() { return body_; }
  ui::Rebuilder& history() { return historyList_; }
  Gtk::Button* backButton() const { return back_.get_visible() ? const_cast<Gtk::Button*>(&back_) : nullptr; }
  Gtk::Button& historyButton() { return historyButton_; }
  Gtk::Button& newChatButton() { return newChat_; }
  Gtk::Button& sendButton() { return composer_.sendButton(); }
  Gtk::TextView& input() { return composer_.input(); }
  std::string inputText() const;
  // As last built (empty or nullptr when not shown).
  const std::vector<Gtk::Button*>& suggestionButtons() const { return suggestions_; }
  const std::vector<AiChatBubble*>& bubbles() const { return chat_.bubbles(); }
  Gtk::Label* errorLabel() const { return chat_.error(); }
  Gtk::Widget* typingRow() const { return chat_.typing(); }
  Gtk::ScrolledWindow* messageList() const { return chat_.list(); }
  // The history's rows, in list order.
  const std::vector<Gtk::Button*>& historyRows() const { return historyRows_; }

 protected:
  void on_map() override;
  bool on_key_press_event(GdkEventKey* event) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  AiChatProvider* holder();
  std::unique_ptr<Gtk::Widget> buildBody(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildWelcome();
  std::unique_ptr<Gtk::Widget> buildHistory(ui::Rebuilder& rebuilder);
  void buildChrome();
  void applyTexts(const AppLocalizations& l10n);
  void send(std::string text);
  void openSource(const AiSource& source);
  void startNewChat();
  void scrollToBottom();
  // Each build makes a new list: it takes the place of the one before, and
  // follows the newest message while the learner has not scrolled away.
  void keepListPlace(std::optional<double> offset);
  void onListChanged();
  void onListMoved();
  void animateToEnd();
  void setListValue(double value);
  void stopListScroll();
  void close();

  Gtk::Box column_;
  Gtk::Box appBar_;
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Button historyButton_;
  Gtk::Button newChat_;
  AiChatBody chat_;
  AiChatComposer composer_;
  ui::Rebuilder body_;
  Gtk::EventBox scrim_;
  Gtk::Box drawer_;
  ui::Rebuilder historyList_;
  Gtk::Label* historyHeading_ = nullptr;

  std::vector<Gtk::Button*> suggestions_;
  std::vector<Gtk::Button*> historyRows_;
  bool opened_ = false;
  int lastWidth_ = 0;
  bool followEnd_ = true;
  std::optional<double> pendingOffset_;
  std::optional<std::string> listSession_;
  std::size_t listCount_ = 0;
  bool settingListValue_ = false;
  guint scrollTick_ = 0;
  gint64 scrollStartUs_ = -1;
  double scrollFrom_ = 0;
  sigc::connection listChanged_;
  sigc::connection listMoved_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
