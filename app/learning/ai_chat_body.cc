/*
 * Builds the widget tree of a chat conversation from the provider's current state and sends
 * questions to that provider. Each build makes a fresh page, picks loading, welcome or messages
 * for it, and records pointers to the parts that matter. The caller owns the page, so those
 * pointers are good only while that page lives. Sending runs detached from the body and changes
 * none of its fields.
 */
#include "app/learning/ai_chat_body.h"

#include <utility>

#include "app/core/controls/activity_spinner.h"
#include "app/learning/ai_chat_provider.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// Both parameters are taken by value, so the coroutine's frame keeps them while it is suspended.
// If `work` throws, `done` does not run.
async::Task<void> chatBodyRelay(async::Task<void> work, std::function<void()> done) {
  co_await work;
  done();
}

}  // namespace

AiChatBody::AiChatBody(Look look) : look_(std::move(look)) {}

// Widgets already built keep their old texts until the page is built again.
void AiChatBody::setTexts(std::string typingText, std::string sourcesHeading) {
  look_.typingText = std::move(typingText);
  look_.sourcesHeading = std::move(sourcesHeading);
}

AiChatProvider* AiChatBody::watch(ui::Rebuilder& rebuilder) {
  ui::StateScope* scope = ui::StateScope::of(rebuilder);
  // Asking whether the provider is registered comes before `get`, so a view without one gets null,
  // which `build` accepts and shows as the welcome.
  if (!scope || !scope->isRegistered<AiChatProvider>()) return nullptr;
  AiChatProvider& chat = scope->get<AiChatProvider>();
  rebuilder.watch(chat);
  return &chat;
}

void AiChatBody::send(AiChatProvider& chat, std::string text, std::function<void()> answered) {
  async::detach(chatBodyRelay(chat.sendMessage(std::move(text)), std::move(answered)));
}

// The label is managed: the container it is packed into takes it over, so the caller must pack it.
Gtk::Label* AiChatBody::label(const std::string& text, const char* css) {
  auto* made = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*made, text);
  made->set_line_wrap(true);
  if (css) ui::addWidgetCss(*made, css);
  return made;
}

std::unique_ptr<Gtk::Box> AiChatBody::build(AiChatProvider* chat, const ui::Color& accent) {
  // These point into the previous page, which may already be gone; a branch below that makes no
  // list or typing row must leave them null.
  list_ = nullptr;
  bubbles_.clear();
  error_ = nullptr;
  typing_ = nullptr;

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const bool empty = !chat || chat->messages().empty();
  // The spinner is only for an empty conversation. A reload with messages present keeps showing
  // them.
  if (chat && chat->isLoading() && empty) {
    shown_ = Shown::Loading;
    auto* spinner = Gtk::make_managed<ActivitySpinner>(look_.spinnerSize);
    spinner->setColor(accent);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    page->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
  } else if (empty) {
    shown_ = Shown::Welcome;
    // `buildWelcome` is called without a check, so the look must carry one that returns a widget.
    page->pack_start(*look_.buildWelcome(), Gtk::PACK_EXPAND_WIDGET);
  } else {
    shown_ = Shown::Messages;
    list_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    list_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    list_->set_vexpand(true);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    rows->set_margin_start(look_.rowsMarginX);
    rows->set_margin_end(look_.rowsMarginX);
    rows->set_margin_top(look_.rowsMarginY);
    rows->set_margin_bottom(look_.rowsMarginY);
    for (const AiMessageModel& message : chat->messages()) {
      auto* bubble =
          Gtk::make_managed<AiChatBubble>(message, accent, look_.widthRule, look_.openSource, look_.sourcesHeading);
      rows->pack_start(*bubble, Gtk::PACK_SHRINK);
      bubbles_.push_back(bubble);
    }
    // Sits inside the messages branch, so while there are no messages no typing row appears, even
    // if an answer is awaited.
    if (chat->isTyping()) {
      auto* typing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      auto* spinner = Gtk::make_managed<ActivitySpinner>(look_.typingSpinnerSize);
      spinner->setColor(accent);
      spinner->start();
      typing->pack_start(*spinner, Gtk::PACK_SHRINK);
      typing->pack_start(*label(look_.typingText, "label { font-style: italic; }"), Gtk::PACK_SHRINK);
      typing->set_halign(Gtk::ALIGN_START);
      rows->pack_start(*typing, Gtk::PACK_SHRINK);
      typing_ = typing;
    }
    // A plain box cannot scroll by itself; GTK puts a viewport between it and the list.
    list_->add(*rows);
    page->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  }
  // Independent of the branch above: an error can stand below the spinner, the welcome or the
  // messages.
  if (chat && chat->error()) {
    error_ = label(*chat->error(), "label { color: #F44336; }");
    error_->set_justify(Gtk::JUSTIFY_CENTER);
    error_->set_margin_top(look_.errorMarginY);
    error_->set_margin_bottom(look_.errorMarginY);
    page->pack_start(*error_, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, so this must follow the last packing.
  page->show_all();
  return page;
}

}  // namespace quorlen::app
