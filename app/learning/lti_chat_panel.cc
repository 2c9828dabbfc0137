#include "app/learning/lti_chat_panel.h"

#include <functional>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include "app/core/controls/activity_spinner.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "app/learning/ai_chat_bubble.h"
#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_tutor_accent.h"
#include "platform/async/task.h"
#include "platform/text/text_trim.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

constexpr int kLtiWideWindow = 900;

ui::Color ltiAccent() {
  if (!sl().isRegistered<services::AuthService>()) return AiTutorAccent::of(AppConfig::defaultConfig());
  return AiTutorAccent::of(sl().get<services::AuthService>()->configNotifier().value());
}

Gtk::Label* ltiLabel(const std::string& text, const char* css = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  if (css) ui::addWidgetCss(*label, css);
  return label;
}

async::Task<void> ltiRelay(async::Task<void> work, std::function<void()> done) {
  co_await work;
  done();
}

}  // namespace

LtiChatPanel::LtiChatPanel()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      heading_(Gtk::ORIENTATION_HORIZONTAL, 8),
      body_([this](ui::Rebuilder& r) { return build(r); }),
      inputBar_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("face-smile-big-symbolic", Gtk::ICON_SIZE_BUTTON);
  iconStyle_ = Gtk::CssProvider::create();
  icon->get_style_context()->add_provider(iconStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  heading_.pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("Pergunte sobre o Conteúdo");
  ui::addWidgetCss(*title, "label { font-weight: bold; }");
  heading_.pack_start(*title, Gtk::PACK_SHRINK);
  heading_.set_margin_start(16);
  heading_.set_margin_top(12);
  heading_.set_margin_bottom(8);
  pack_start(heading_, Gtk::PACK_SHRINK);

  body_.set_vexpand(true);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  input_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  input_.set_accepts_tab(false);
  input_.get_accessible()->set_name("Tire sua dúvida...");
  input_.set_tooltip_text("Tire sua dúvida...");
  input_.set_top_margin(8);
  input_.set_bottom_margin(8);
  input_.set_left_margin(10);
  input_.set_right_margin(10);
  inputScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  inputScroll_.set_propagate_natural_height(true);
  inputScroll_.set_max_content_height(120);
  inputScroll_.set_min_content_height(36);
  inputScroll_.set_shadow_type(Gtk::SHADOW_IN);
  inputScroll_.add(input_);
  inputBar_.pack_start(inputScroll_, Gtk::PACK_EXPAND_WIDGET);
  auto* sendIcon = Gtk::make_managed<Gtk::Image>();
  sendIcon->set_from_icon_name("mail-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  send_.set_image(*sendIcon);
  send_.set_always_show_image(true);
  send_.set_tooltip_text("Enviar");
  send_.get_accessible()->set_name("Enviar");
  send_.set_valign(Gtk::ALIGN_END);
  accentStyle_ = Gtk::CssProvider::create();
  send_.get_style_context()->add_provider(accentStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  send_.signal_clicked().connect([this] { sendChatMessage(); });
  inputBar_.pack_start(send_, Gtk::PACK_SHRINK);
  inputBar_.set_margin_start(12);
  inputBar_.set_margin_end(12);
  inputBar_.set_margin_top(8);
  inputBar_.set_margin_bottom(12);
  pack_start(inputBar_, Gtk::PACK_SHRINK);
  show_all();
}

LtiChatPanel::~LtiChatPanel() = default;

AiChatProvider* LtiChatPanel::holder() { return ui::StateScope::maybeRead<AiChatProvider>(*this); }

void LtiChatPanel::sendChatMessage() {
  std::string text = text::trimBlanks(std::string(input_.get_buffer()->get_text()));
  if (text.empty()) return;
  AiChatProvider* chat = holder();
  if (!chat) return;
  input_.get_buffer()->set_text("");
  async::detach(ltiRelay(chat->sendMessage(std::move(text)), lifetime_.wrap([this] { scrollToEnd(); })));
}

void LtiChatPanel::scrollToEnd() {
  if (!list_) return;
  Glib::RefPtr<Gtk::Adjustment> adjustment = list_->get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
}

std::unique_ptr<Gtk::Widget> LtiChatPanel::build(ui::Rebuilder& rebuilder) {
  list_ = nullptr;
  bubbles_.clear();
  error_ = nullptr;
  typing_ = nullptr;
  AiChatProvider* chat = nullptr;
  if (ui::StateScope* scope = ui::StateScope::of(rebuilder); scope && scope->isRegistered<AiChatProvider>()) {
    chat = &scope->get<AiChatProvider>();
    rebuilder.watch(*chat);
  }
  const ui::Color accent = ltiAccent();
  accentStyle_->load_from_data("button { background-image: none; background-color: " + accent.css() +
                               "; color: white; border-radius: 20px; }");
  iconStyle_->load_from_data("image { color: " + accent.css() + "; }");
  send_.set_sensitive(!chat || !chat->isTyping());

  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  const bool empty = !chat || chat->messages().empty();
  if (chat && chat->isLoading() && empty) {
    shown_ = Body::Loading;
    auto* spinner = Gtk::make_managed<ActivitySpinner>(28);
    spinner->setColor(accent);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    page->pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
  } else if (empty) {
    shown_ = Body::Welcome;
    auto* welcome = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    welcome->set_valign(Gtk::ALIGN_CENTER);
    welcome->set_margin_start(24);
    welcome->set_margin_end(24);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("user-available-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(40);
    welcome->pack_start(*icon, Gtk::PACK_SHRINK);
    welcome->pack_start(*ltiLabel("Dúvidas sobre o vídeo?", "label { font-weight: bold; font-size: large; }"),
                        Gtk::PACK_SHRINK);
    welcome->pack_start(*ltiLabel("Digite sua pergunta abaixo. Eu leio as transcrições das aulas e te dou respostas "
                                  "imediatas baseadas nas explicações do professor.",
                                  "label { opacity: 0.8; }"),
                        Gtk::PACK_SHRINK);
    page->pack_start(*welcome, Gtk::PACK_EXPAND_WIDGET);
  } else {
    shown_ = Body::Messages;
    list_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    list_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    list_->set_vexpand(true);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    rows->set_margin_start(12);
    rows->set_margin_end(12);
    for (const AiMessageModel& message : chat->messages()) {
      auto* bubble = Gtk::make_managed<AiChatBubble>(
          message, accent, [](int windowWidth) { return windowWidth > kLtiWideWindow ? 0.3 : 0.75; });
      rows->pack_start(*bubble, Gtk::PACK_SHRINK);
      bubbles_.push_back(bubble);
    }
    if (chat->isTyping()) {
      auto* typing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      auto* spinner = Gtk::make_managed<ActivitySpinner>(14);
      spinner->setColor(accent);
      spinner->start();
      typing->pack_start(*spinner, Gtk::PACK_SHRINK);
      auto* label = ltiLabel("Assistente analisando transcrição...", "label { font-style: italic; }");
      typing->pack_start(*label, Gtk::PACK_SHRINK);
      typing->set_halign(Gtk::ALIGN_START);
      rows->pack_start(*typing, Gtk::PACK_SHRINK);
      typing_ = typing;
    }
    list_->add(*rows);
    page->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
    // After every build the list sits at its end.
    Glib::signal_idle().connect_once(lifetime_.wrap([this] { scrollToEnd(); }));
  }
  if (chat && chat->error()) {
    error_ = ltiLabel(*chat->error(), "label { color: #F44336; }");
    page->pack_start(*error_, Gtk::PACK_SHRINK);
  }
  page->show_all();
  return page;
}

}  // namespace quorlen::app
