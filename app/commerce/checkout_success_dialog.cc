/*
 * Tells the user that a redemption went through, in words that fit the kind of reward. The
 * constructor sorts the product into a kind with kindOf(), takes title, text, glyph and colour
 * from successLook(), and adds a voucher block only for a digital reward whose order carries a
 * code. The code and the activation address are kept as members because the copy and activate
 * buttons read them later, in copyCode() and openActivation(). The OK button closes the dialog
 * through its handle, and three entrance animations are started at the end of construction.
 */
#include "app/commerce/checkout_success_dialog.h"

#include <chrono>
#include <memory>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/commerce/shop_record.h"
#include "app/core/locator/service_locator.h"
#include "platform/services/clipboard_service.h"
#include "platform/services/url_launcher.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// The texts are plain pointers and are not owned, so they must refer to string literals or other
// text that outlives the dialog's construction.
struct SuccessLook {
  const char* title;
  const char* message;
  const char* icon;
  ui::Color colour;
};

// Physical leaves the switch and takes the final return, which also gives a value outside the
// named kinds a complete look.
SuccessLook successLook(CheckoutSuccessDialog::Kind kind) {
  switch (kind) {
    case CheckoutSuccessDialog::Kind::Esg:
      return {"Doação Confirmada! 🌱",
              "Obrigado! Sua doação social foi registrada com sucesso e seu certificado ESG foi gerado.", "❤",
              ui::colors::redAccent};
    case CheckoutSuccessDialog::Kind::Corporate:
      return {"Solicitação Enviada! ⏳",
              "Sua solicitação de recompensa foi registrada e aguarda aprovação de seu gestor.", "⌛",
              ui::Color(0xFFFFD740)};
    case CheckoutSuccessDialog::Kind::Digital:
      return {"Voucher Resgatado! 🎉", "Seu voucher digital já está disponível para uso.", "🎟",
              ui::colors::blueAccent};
    case CheckoutSuccessDialog::Kind::Physical:
      break;
  }
  return {"Compra Realizada! 🛒", "Seu pedido físico foi registrado e aguarda envio.", "✔", ui::colors::greenAccent};
}

// The text goes through PlainText because the voucher code and PIN come from the order and are
// meant to appear exactly as they are.
Gtk::Label* successSmallLabel(const std::string& text, const std::string& css) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  ui::addWidgetCss(*label, css);
  return label;
}

}  // namespace

// The category is tested before the digital flag, so it wins: a product in "esg" that is also
// digital becomes Esg and gets no voucher block. Whatever matches neither category nor the digital
// test is Physical.
CheckoutSuccessDialog::Kind CheckoutSuccessDialog::kindOf(const nlohmann::ordered_json& product) {
  const std::string category = shop_record::category(product);
  if (category == "esg") return Kind::Esg;
  if (category == "corporate") return Kind::Corporate;
  return shop_record::isDigital(product) ? Kind::Digital : Kind::Physical;
}

// The product serves only to find the kind and the order only to supply the voucher fields.
// Neither reference is kept, so both may go once the constructor returns.
CheckoutSuccessDialog::CheckoutSuccessDialog(const nlohmann::ordered_json& product, const nlohmann::ordered_json& order,
                                             ui::DialogHandle<bool> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), kind_(kindOf(product)), handle_(std::move(handle)), ok_("OK") {
  get_style_context()->add_class("checkout-success-dialog");
  // Padding, not a border width, which lies outside the painted card.
  ui::addWidgetCss(*this,
                   "* { background-color: #212121; color: white; border-radius: 24px;"
                   " border: 1px solid rgba(255,255,255,0.1); padding: 24px; }");
  const SuccessLook look = successLook(kind_);
  ui::PlainText::set(title_, look.title);
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  title_.set_line_wrap(true);
  ui::addWidgetCss(title_, "* { font-weight: bold; font-size: 20px; color: white; }");
  pack_start(title_, Gtk::PACK_SHRINK);
  ui::PlainText::set(icon_, look.icon);
  ui::addWidgetCss(icon_, "* { font-size: 72px; color: " + look.colour.css() + "; }");
  // Gives the glyph the title as its accessible name, in place of a bare symbol.
  icon_.get_accessible()->set_name(look.title);
  // Room for the turning glyph's corners: a widget draws only inside itself.
  icon_.set_size_request(110, 110);
  icon_.set_halign(Gtk::ALIGN_CENTER);
  // The icon sits in a box of its own so that two animations can run at once: the frame zooms
  // while the glyph inside it spins.
  iconFrame_.pack_start(icon_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(iconFrame_, Gtk::PACK_SHRINK);
  ui::PlainText::set(message_, look.message);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  message_.set_max_width_chars(40);
  ui::addWidgetCss(message_, "* { color: rgba(255,255,255,0.7); font-size: 14px; }");
  pack_start(message_, Gtk::PACK_SHRINK);

  // Read for every kind, though only the digital branch shows them. An empty string is taken as
  // absent in the tests below. The PIN can stay a local because its label takes the text at once
  // and no handler needs it.
  code_text_ = shop_record::fulfilment(order, "voucherCode");
  const std::string pin = shop_record::fulfilment(order, "voucherPin");
  activation_ = shop_record::fulfilment(order, "activationUrl");
  // Code, PIN and activation button depend on this one test. A digital order without a code shows
  // none of them, even if it has a PIN or an activation address, and code_, copy_, pin_ and
  // activate_ are not set here.
  if (kind_ == Kind::Digital && !code_text_.empty()) {
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    ui::addWidgetCss(*block,
                     "* { background-color: rgba(255,255,255,0.05); border: 1px solid rgba(255,255,255,0.1);"
                     " border-radius: 16px; padding: 12px; }");
    block->pack_start(*successSmallLabel("CÓDIGO DE RESGATE",
                                         "* { color: rgba(255,255,255,0.38); font-weight: bold; font-size: 9px; }"),
                      Gtk::PACK_SHRINK);
    auto* codeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    code_ = successSmallLabel(code_text_, "* { color: white; font-weight: bold; font-size: 16px; }");
    code_->set_selectable(true);
    // The dialog's first focus lands on the code, and a selectable label
    // selects all its text when it takes the focus: the dialog would open
    // with the code selected. Later focus (a click, a Tab) behaves as usual.
    auto opened = std::make_shared<bool>(false);
    // The final true connects this after the label's own focus handling, which makes the
    // selection; run earlier, the clearing would be undone by it. The flag is held by a shared
    // pointer so that the lambda can change it and copies of the handler see the same value.
    code_->signal_grab_focus().connect(
        [this, opened] {
          if (*opened) return;
          *opened = true;
          // An empty region at the start removes the selection but leaves the focus where it is.
          code_->select_region(0, 0);
        },
        true);
    codeRow->pack_start(*code_, Gtk::PACK_EXPAND_WIDGET);
    copy_ = Gtk::make_managed<Gtk::Button>();
    copy_->set_image_from_icon_name("edit-copy-symbolic");
    copy_->set_relief(Gtk::RELIEF_NONE);
    copy_->get_accessible()->set_name("Copiar código");
    copy_->set_tooltip_text("Copiar código");
    copy_->signal_clicked().connect([this] { copyCode(); });
    codeRow->pack_start(*copy_, Gtk::PACK_SHRINK);
    block->pack_start(*codeRow, Gtk::PACK_SHRINK);
    if (!pin.empty()) {
      block->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
      block->pack_start(*successSmallLabel("PIN", "* { color: rgba(255,255,255,0.38); font-size: 9px; }"),
                        Gtk::PACK_SHRINK);
      pin_ = successSmallLabel(pin, "* { color: " + ui::Color(0xFFFFD740).css() + "; font-weight: bold; }");
      block->pack_start(*pin_, Gtk::PACK_SHRINK);
    }
    pack_start(*block, Gtk::PACK_SHRINK);
    if (!activation_.empty()) {
      activate_ = Gtk::make_managed<Gtk::Button>("ATIVAR VOUCHER");
      activate_->set_image_from_icon_name("document-open-symbolic");
      // GTK may hide the image of a button that also has text, depending on the desktop's
      // settings; this shows it in any case.
      activate_->set_always_show_image(true);
      ui::addWidgetCss(*activate_,
                       "* { background-image: none; background-color: white; color: black; font-weight: bold;"
                       " font-size: 11px; }");
      activate_->signal_clicked().connect([this] { openActivation(); });
      pack_start(*activate_, Gtk::PACK_SHRINK);
    }
  }

  ok_.set_relief(Gtk::RELIEF_NONE);
  ok_.set_halign(Gtk::ALIGN_END);
  ui::addWidgetCss(ok_, "* { color: white; font-weight: bold; }");
  // Closing by this button always reports true. The order has already been placed, so there is
  // nothing left to accept or refuse.
  ok_.signal_clicked().connect([this] { handle_.close(true); });
  pack_start(ok_, Gtk::PACK_SHRINK);
  get_accessible()->set_name(look.title);
  show_all_children();

  // The entrances start with the dialog's first frame.
  using Entrance = ui::EntranceAnimation;
  // The three run for different times: 500 ms for the slide, 600 ms for the zoom and 2000 ms for
  // the spin. Started together, the glyph goes on turning for 1400 ms after its frame has reached
  // full size.
  Entrance::play(*this,
                 {Entrance::Effect::SlideDown, std::chrono::milliseconds(500), std::chrono::milliseconds(0), 100});
  Entrance::play(iconFrame_, {Entrance::Effect::ZoomIn, std::chrono::milliseconds(600)});
  Entrance::play(icon_, {Entrance::Effect::Spin, std::chrono::milliseconds(2000)});
}

CheckoutSuccessDialog::~CheckoutSuccessDialog() = default;

// Without a clipboard service it returns before the message, so "copied" is not announced when
// nothing was handed over. The text comes from code_text_ and not from the label, so the user's
// selection does not matter.
void CheckoutSuccessDialog::copyCode() {
  if (!sl().isRegistered<services::ClipboardService>()) return;
  sl().get<services::ClipboardService>()->setText(code_text_);
  ui::SnackBar::show(*this, "Código copiado!", std::nullopt, async::Milliseconds(1000));
}

// Does nothing when no launcher is registered or the launcher declines the address; neither case
// shows a message.
void CheckoutSuccessDialog::openActivation() {
  if (!sl().isRegistered<services::UrlLauncher>()) return;
  std::shared_ptr<services::UrlLauncher> launcher = sl().get<services::UrlLauncher>();
  if (!launcher->canLaunch(activation_)) return;
  // The lambda is a coroutine and captures nothing on purpose: its closure dies when this method
  // returns, while the task may still be waiting. Parameters taken by value are stored in the
  // coroutine's own frame, so the launcher and the address last until the launch ends.
  auto launch = [](std::shared_ptr<services::UrlLauncher> keep, std::string url) -> async::Task<void> {
    async::Task<bool> launching = keep->launch(std::move(url));
    co_await launching;
  };
  // Spawned on tasks_ because a click handler cannot wait for the launch itself; the result of the
  // launch is not used.
  tasks_.spawn(launch(launcher, activation_));
}

}  // namespace quorlen::app
