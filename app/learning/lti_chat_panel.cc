/*
 * Runs a chat about a lesson's content: a fixed heading, a message area that is rebuilt, and a
 * composer. The composer sits outside body_, so a rebuild updates it in place. A sent text goes
 * from the composer through AiChatBody::send to the AiChatProvider found from the panel's place in
 * the widget tree; build watches that provider and draws its state through chat_. The list is
 * scrolled to its end after a build that shows messages and through the callback given to send.
 */
#include "app/learning/lti_chat_panel.h"

#include <utility>

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "app/learning/ai_chat_provider.h"
#include "app/learning/ai_tutor_accent.h"
#include "platform/text/text_trim.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"

namespace quorlen::app {
namespace {

constexpr int kLtiWideWindow = 900;

AiChatBody::Look ltiLook(std::function<Gtk::Widget*()> welcome) {
  AiChatBody::Look look;
  look.spinnerSize = 28;
  look.typingSpinnerSize = 14;
  look.rowsMarginX = 12;
  look.rowsMarginY = 0;
  look.errorMarginY = 0;
  look.typingText = "Assistente analisando transcrição...";
  // The limit is exclusive: a window of 900 still gets 0.75, one of 901 gets 0.3.
  look.widthRule = [](int windowWidth) { return windowWidth > kLtiWideWindow ? 0.3 : 0.75; };
  look.buildWelcome = std::move(welcome);
  return look;
}

}  // namespace

LtiChatPanel::LtiChatPanel()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      heading_(Gtk::ORIENTATION_HORIZONTAL, 8),
      chat_(ltiLook([this] { return buildWelcome(); })),
      composer_("Tire sua dúvida...", 120, [this] { sendChatMessage(); }),
      body_([this](ui::Rebuilder& r) { return build(r); }) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("face-smile-big-symbolic", Gtk::ICON_SIZE_BUTTON);
  // build loads the accent rule into this provider, so it must exist before body_ first builds.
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
  pack_start(composer_, Gtk::PACK_SHRINK);
  show_all();
}

LtiChatPanel::~LtiChatPanel() = default;

AiChatProvider* LtiChatPanel::holder() { return ui::StateScope::maybeRead<AiChatProvider>(*this); }

void LtiChatPanel::sendChatMessage() {
  std::string text = text::trimBlanks(composer_.text());
  if (text.empty()) return;
  AiChatProvider* chat = holder();
  // Both checks come before clear(), so the typed text stays when there is no provider to take it.
  if (!chat) return;
  composer_.clear();
  AiChatBody::send(*chat, std::move(text), lifetime_.wrap([this] { scrollToEnd(); }));
}

// Needs the list's new size, which GTK works out after build returns; build therefore queues this
// as an idle call.
void LtiChatPanel::scrollToEnd() {
  Gtk::ScrolledWindow* list = chat_.list();
  if (!list) return;
  Glib::RefPtr<Gtk::Adjustment> adjustment = list->get_vadjustment();
  // The last position is one page short of the end: upper 1000 with a page of 400 gives 600.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
}

std::unique_ptr<Gtk::Widget> LtiChatPanel::build(ui::Rebuilder& rebuilder) {
  AiChatProvider* chat = AiChatBody::watch(rebuilder);
  const ui::Color accent = AiTutorAccent::current();
  composer_.update(accent, chat && chat->isTyping());
  // Loading replaces the rule of the build before, so the icon takes the accent current at each
  // build.
  iconStyle_->load_from_data("image { color: " + accent.css() + "; }");
  std::unique_ptr<Gtk::Box> page = chat_.build(chat, accent);
  // After every build the list sits at its end.
  if (chat_.shown() == Body::Messages) Glib::signal_idle().connect_once(lifetime_.wrap([this] { scrollToEnd(); }));
  return page;
}

Gtk::Widget* LtiChatPanel::buildWelcome() {
  auto* welcome = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  welcome->set_valign(Gtk::ALIGN_CENTER);
  welcome->set_margin_start(24);
  welcome->set_margin_end(24);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("user-available-symbolic", Gtk::ICON_SIZE_DIALOG);
  // Sets 40 pixels in place of the dialog icon size.
  icon->set_pixel_size(40);
  welcome->pack_start(*icon, Gtk::PACK_SHRINK);
  auto centred = [welcome](const char* text, const char* css) {
    Gtk::Label* line = AiChatBody::label(text, css);
    line->set_justify(Gtk::JUSTIFY_CENTER);
    welcome->pack_start(*line, Gtk::PACK_SHRINK);
  };
  centred("Dúvidas sobre o vídeo?", "label { font-weight: bold; font-size: large; }");
  centred(
      "Digite sua pergunta abaixo. Eu leio as transcrições das aulas e te dou respostas imediatas baseadas nas "
      "explicações do professor.",
      "label { opacity: 0.8; }");
  return welcome;
}

}  // namespace quorlen::app
