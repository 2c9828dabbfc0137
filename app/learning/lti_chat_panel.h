#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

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
  enum class Body { Loading, Welcome, Messages };

  LtiChatPanel();
  ~LtiChatPanel() override;

  // The send button's action: the field's text, trimmed, unless blank.
  void sendChatMessage();

  Body body() const { return shown_; }
  ui::Rebuilder& content() { return body_; }
  Gtk::TextView& input() { return input_; }
  Gtk::Button& sendButton() { return send_; }
  const std::vector<AiChatBubble*>& bubbles() const { return bubbles_; }
  Gtk::Label* errorLabel() const { return error_; }
  Gtk::Widget* typingRow() const { return typing_; }

 private:
  AiChatProvider* holder();
  std::unique_ptr<Gtk::Widget> build(ui::Rebuilder& rebuilder);
  void scrollToEnd();

  Gtk::Box heading_;
  ui::Rebuilder body_;
  Gtk::Box inputBar_;
  Gtk::ScrolledWindow inputScroll_;
  Gtk::TextView input_;
  Gtk::Button send_;
  Glib::RefPtr<Gtk::CssProvider> accentStyle_;
  Glib::RefPtr<Gtk::CssProvider> iconStyle_;

  Body shown_ = Body::Welcome;
  Gtk::ScrolledWindow* list_ = nullptr;
  std::vector<AiChatBubble*> bubbles_;
  Gtk::Label* error_ = nullptr;
  Gtk::Widget* typing_ = nullptr;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
