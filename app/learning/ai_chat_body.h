#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/learning/ai_chat_bubble.h"
#include "platform/async/task.h"
#include "platform/ui/theme/color.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AiChatProvider;

// The conversation as both tutor views show it: a spinner while the first
// messages load, the view's welcome while there are none, else the messages
// as bubbles with a typing row while an answer is awaited; the holder's error
// below. Keeps what its last build shows.
class AiChatBody {
 public:
  enum class Shown { Loading, Welcome, Messages };

  // What differs between the views.
  struct Look {
    int spinnerSize = 32;
    int typingSpinnerSize = 16;
    int rowsMarginX = 16;
    int rowsMarginY = 8;
    int errorMarginY = 4;
    std::string typingText;
    std::string sourcesHeading = "Fontes citadas:";
    AiChatBubble::WidthRule widthRule;
    // None: the cited passages are not shown.
    AiChatBubble::OpenSource openSource;
    std::function<Gtk::Widget*()> buildWelcome;
  };

  explicit AiChatBody(Look look);

  // The scope's holder, watched by `rebuilder`; null without one.
  static AiChatProvider* watch(ui::Rebuilder& rebuilder);
  // Asks on its own, so that a closed view neither cancels the question nor
  // is touched when the answer lands; `answered` runs after the reply.
  static void send(AiChatProvider& chat, std::string text, std::function<void()> answered);
  // A wrapping plain-text label with its own style rules.
  static Gtk::Label* label(const std::string& text, const char* css = nullptr);

  std::unique_ptr<Gtk::Box> build(AiChatProvider* chat, const ui::Color& accent);

  // Texts of the view's language, for the builds to come.
  void setTexts(std::string typingText, std::string sourcesHeading);

  Shown shown() const { return shown_; }
  Gtk::ScrolledWindow* list() const { return list_; }
  const std::vector<AiChatBubble*>& bubbles() const { return bubbles_; }
  Gtk::Label* error() const { return error_; }
  Gtk::Widget* typing() const { return typing_; }

 private:
  Look look_;
  Shown shown_ = Shown::Welcome;
  Gtk::ScrolledWindow* list_ = nullptr;
  std::vector<AiChatBubble*> bubbles_;
  Gtk::Label* error_ = nullptr;
  Gtk::Widget* typing_ = nullptr;
};

}  // namespace quorlen::app
