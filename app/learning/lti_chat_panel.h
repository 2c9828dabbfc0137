#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include "app/learning/ai_chat_body.h"
#include "app/learning/ai_chat_composer.h"
#include "platform/async/lifetime_token.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AiChatBubble;
class AiChatProvider;

// The tutor's panel beside the LMS player: questions about the training, the
// same conversation as the chat page, text only (no cited passages). The
// video being played is not sent with the question.
class LtiChatPanel : public Gtk::Box {
 public:
  using Body = AiChatBody::Shown;

  LtiChatPanel();
  ~LtiChatPanel() override;

  // The send button's action: the field's text, trimmed, unless blank.
  void sendChatMessage();

  Body body() const { return chat_.shown(); }
  ui::Rebuilder& content() { return body_; }
  Gtk::TextView& input() { return composer_.input(); }
  Gtk::Button& sendButton() { return composer_.sendButton(); }
  const std::vector<AiChatBubble*>& bubbles() const { return chat_.bubbles(); }
  Gtk::Label* errorLabel() const { return chat_.error(); }
  Gtk::Widget* typingRow() const { return chat_.typing(); }

 private:
  AiChatProvider* holder();
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  Gtk::Widget* buildWelcome();
  void scrollToEnd();

  Gtk::Box heading_;
  AiChatBody chat_;
  AiChatComposer composer_;
  ui::Rebuilder body_;
  Glib::RefPtr<Gtk::CssProvider> iconStyle_;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
