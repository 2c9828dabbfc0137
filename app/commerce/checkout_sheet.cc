/*
 * Lets the user pick a quantity of one product and pays for it with coins. The constructor lays
 * out the widgets once, and refresh() then derives every changing text, colour and enabled state
 * from quantity_, processing_, the unit price and the current balance. A click on the confirm
 * button runs confirm(), which starts processCheckout() as a task of the sheet. That task locks
 * the sheet through setProcessing(), places the order, reloads the profile, and ends either with
 * an error bar on the open sheet or by closing it and presenting the success dialog on the overlay
 * host.
 */
#include "app/commerce/checkout_sheet.h"

#include <exception>
#include <memory>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/separator.h>

#include "app/commerce/checkout_success_dialog.h"
#include "app/commerce/ecommerce_service.h"
#include "app/commerce/shop_record.h"
#include "app/core/app_settings.h"
#include "app/core/controls/activity_spinner.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/controls/brand_color.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/modal_options.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// Returns null when no auth service is registered, so each caller tests the result before using
// it.
std::shared_ptr<services::AuthService> checkoutSession() {
  return sl().isRegistered<services::AuthService>() ? sl().get<services::AuthService>() : nullptr;
}

// Read afresh at every call instead of being stored, so a profile reload is seen by the next
// refresh(). Without a service or a signed-in user the balance counts as 0.
std::int64_t checkoutBalance() {
  auto auth = checkoutSession();
  return auth && auth->currentUser() ? auth->currentUser()->coins() : 0;
}

// The button shows only an icon, so the name is given both to assistive technology and as the
// tooltip.
void checkoutQuantityButton(Gtk::Button& button, const char* icon, const char* name) {
  button.set_image_from_icon_name(icon);
  button.get_accessible()->set_name(name);
  button.set_tooltip_text(name);
  ui::addWidgetCss(button,
                   "* { background-image: none; background-color: transparent; color: white;"
                   " border: 1px solid rgba(255,255,255,0.24); border-radius: 8px; }");
}

Gtk::Label* checkoutCaption(const char* text, const char* css) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  ui::addWidgetCss(*label, css);
  return label;
}

}  // namespace

// unit_ is worked out from product_, not from the parameter, which has already been moved from.
// This relies on product_ being declared before unit_ in the class, since members are initialised
// in declaration order.
CheckoutSheet::CheckoutSheet(nlohmann::ordered_json product, std::optional<ui::DialogHandle<bool>> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      product_(std::move(product)),
      handle_(std::move(handle)),
      unit_(shop_record::unitPrice(product_)),
      primary_(ui::colors::blueAccent) {
  get_style_context()->add_class("checkout-sheet");
  // A dark sheet in either scheme: icons without a colour of their own take light ink.
  get_style_context()->add_class("on-dark");
  // Padding, not a border width: a container's border width lies outside
  // what its style paints, which left the content flush with the sheet's
  // edges and the close button in its rounded corner.
  ui::addWidgetCss(*this,
                   "* { background-color: #212121; color: white; border-top-left-radius: 32px;"
                   " border-top-right-radius: 32px; padding: 24px; }");
  // The brand colour has to be settled before the styles below are written, because its value is
  // copied into their CSS text. Without an auth service the blue accent stays.
  if (auto auth = checkoutSession()) primary_ = brandColor(auth->configNotifier().value());
  get_accessible()->set_name("Confirmar Resgate");

  heading_.set_text("Confirmar Resgate");
  heading_.set_xalign(0);
  ui::addWidgetCss(heading_, "* { color: white; font-weight: bold; font-size: 20px; }");
  header_.pack_start(heading_, Gtk::PACK_EXPAND_WIDGET);
  close_.set_image_from_icon_name("window-close-symbolic");
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.get_accessible()->set_name("Fechar");
  close_.set_tooltip_text("Fechar");
  ui::addWidgetCss(close_, "* { color: rgba(255,255,255,0.54); }");
  close_.signal_clicked().connect([this] {
    // While an order is on its way the click is ignored, and a sheet made without a handle has
    // nothing to dismiss.
    if (!processing_ && handle_) handle_->dismiss();
  });
  header_.pack_end(close_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);

  // Product: picture, name and unit price.
  auto* productRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  // The picture is chosen in three steps: the product's own address, then the configured
  // placeholder, then no address at all. An empty string counts as missing in the first two steps,
  // so the image widget gets either a non-empty address or nullopt.
  std::optional<std::string> image = shop_record::text(product_, "imageUrl");
  if (!image || image->empty()) {
    const std::string placeholder = AppSettings::current().productPlaceholderImageUrl;
    image = placeholder.empty() ? std::nullopt : std::optional(placeholder);
  }
  productRow->pack_start(*Gtk::make_managed<AppNetworkImage>(image, 80, 80, "image-x-generic-symbolic", 12),
                         Gtk::PACK_SHRINK);
  auto* details = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  details->set_valign(Gtk::ALIGN_CENTER);
  ui::PlainText::set(name_, shop_record::text(product_, "name").value_or("Sem nome"));
  name_.set_xalign(0);
  name_.set_line_wrap(true);
  ui::addWidgetCss(name_, "* { color: white; font-weight: bold; font-size: 16px; }");
  details->pack_start(name_, Gtk::PACK_SHRINK);
  // A product without a usable price shows a dash here rather than 0, which would read as free;
  // refresh() keeps its confirm button disabled.
  ui::PlainText::set(unitPrice_, "🪙 " + (unit_ ? std::to_string(*unit_) : std::string("—")) + " Moedas");
  unitPrice_.set_xalign(0);
  ui::addWidgetCss(unitPrice_, "* { color: " + primary_.css() + "; font-weight: bold; }");
  details->pack_start(unitPrice_, Gtk::PACK_SHRINK);
  productRow->pack_start(*details, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*productRow, Gtk::PACK_SHRINK);

  // Quantity: never below 1, no upper bound.
  auto* quantityRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  quantityRow->pack_start(*checkoutCaption("Quantidade", "* { color: rgba(255,255,255,0.7); }"),
                          Gtk::PACK_EXPAND_WIDGET);
  checkoutQuantityButton(minus_, "list-remove-symbolic", "Diminuir quantidade");
  checkoutQuantityButton(plus_, "list-add-symbolic", "Aumentar quantidade");
  minus_.signal_clicked().connect([this] {
    // The check is made in the handler because refresh() leaves the minus button enabled at 1; a
    // click there simply changes nothing.
    if (quantity_ <= 1 || processing_) return;
    --quantity_;
    refresh();
  });
  plus_.signal_clicked().connect([this] {
    if (processing_) return;
    ++quantity_;
    refresh();
  });
  ui::addWidgetCss(quantityText_, "* { color: white; font-weight: bold; font-size: 18px; }");
  quantityRow->pack_start(minus_, Gtk::PACK_SHRINK);
  quantityRow->pack_start(quantityText_, Gtk::PACK_SHRINK);
  quantityRow->pack_start(plus_, Gtk::PACK_SHRINK);
  pack_start(*quantityRow, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* totalRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  totalRow->pack_start(*checkoutCaption("Custo Total", "* { color: rgba(255,255,255,0.7); font-size: 16px; }"),
                       Gtk::PACK_EXPAND_WIDGET);
  ui::addWidgetCss(total_, "* { color: white; font-weight: bold; font-size: 24px; }");
  totalRow->pack_start(total_, Gtk::PACK_SHRINK);
  pack_start(*totalRow, Gtk::PACK_SHRINK);
  auto* balanceRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  balanceRow->pack_start(*checkoutCaption("Seu Saldo:", "* { color: rgba(255,255,255,0.38); font-size: 13px; }"),
                         Gtk::PACK_EXPAND_WIDGET);
  balanceRow->pack_start(balance_, Gtk::PACK_SHRINK);
  pack_start(*balanceRow, Gtk::PACK_SHRINK);

  // The confirm button shows a spinner instead of its text while processing.
  auto face = std::make_unique<Gtk::Stack>();
  // The raw pointer is taken before ownership passes to the container below, since refresh() needs
  // the stack later to switch between its "text" and "busy" children. The spinner is handled the
  // same way.
  confirmFace_ = face.get();
  confirmFace_->add(confirmText_, "text");
  auto spinner = std::make_unique<ActivitySpinner>(24);
  spinner_ = spinner.get();
  spinner_->setColor(ui::Color(0xFFFFFFFF));
  confirmFace_->add(*Gtk::manage(spinner.release()), "busy");
  confirm_.add(*Gtk::manage(face.release()));
  confirm_.set_size_request(-1, 56);
  confirm_.signal_clicked().connect([this] { confirm(); });
  pack_start(confirm_, Gtk::PACK_SHRINK);
  auto* footnote = checkoutCaption("O resgate debitará moedas de sua carteira",
                                   "* { color: rgba(255,255,255,0.5); font-size: 10px; }");
  footnote->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*footnote, Gtk::PACK_SHRINK);

  // The providers are attached once and refresh() only reloads their contents. Adding a new
  // provider on each change would pile up styles on the widget.
  balance_.get_style_context()->add_provider(balanceCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  confirm_.get_style_context()->add_provider(confirmCss_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Must come before refresh(): a Gtk::Stack switches only to a child that is itself visible.
  // refresh() also uses the stack, the spinner and both providers, so it runs last.
  show_all_children();
  refresh();
}

CheckoutSheet::~CheckoutSheet() = default;

// With a unit price of 30 and a quantity of 3 this gives 90. The 64-bit unit price makes the
// product 64-bit as well. A missing price counts as 0, so a total of 0 does not prove that the
// product is free.
std::int64_t CheckoutSheet::total() const { return unit_.value_or(0) * quantity_; }

// A balance equal to the total is enough. Without a price the total is 0 and this is true for any
// balance from 0 up, which is why refresh() and confirm() test unit_ separately.
bool CheckoutSheet::affordable() const { return checkoutBalance() >= total(); }

ui::Color CheckoutSheet::balanceColour() const {
  return affordable() ? ui::colors::greenAccent : ui::colors::redAccent;
}

// A sheet without a handle counts as open, so processCheckout() carries on to its result there
// too.
bool CheckoutSheet::open() const { return !handle_ || handle_->isOpen(); }

// Brings the whole sheet in line with the current state, so it has to be called after each change
// of quantity_ or processing_. It changes no state of its own and can be repeated freely.
void CheckoutSheet::refresh() {
  ui::PlainText::set(quantityText_, std::to_string(quantity_));
  ui::PlainText::set(total_, "🪙 " + std::to_string(total()) + " Moedas");
  total_.get_accessible()->set_name("Custo Total: " + std::to_string(total()) + " Moedas");
  ui::PlainText::set(balance_, std::to_string(checkoutBalance()) + " Moedas");
  balanceCss_->load_from_data("* { font-weight: bold; font-size: 13px; color: " + balanceColour().css() + "; }");
  // With a price of 30, a quantity of 3 and 80 coins the total is 90, so canBuy is false; one
  // click on minus lowers the total to 60 and makes it true.
  const bool canBuy = unit_.has_value() && affordable();
  if (processing_) {
    confirmFace_->set_visible_child("busy");
    spinner_->start();
    confirm_.get_accessible()->set_name("Processando");
  } else {
    spinner_->stop();
    confirmFace_->set_visible_child("text");
    // The "insufficient" text is kept for a known price that exceeds the balance. With no price
    // the button keeps its normal text but is disabled, as the balance is not the reason.
    confirmText_.set_text(canBuy || !unit_ ? "CONFIRMAR RESGATE" : "SALDO INSUFICIENTE");
    confirm_.get_accessible()->set_name(confirmText_.get_text());
  }
  confirm_.set_sensitive(!processing_ && canBuy);
  // Processing keeps the brand colour although the button is disabled, so the white spinner stands
  // on the active look and not on the grey one.
  confirmCss_->load_from_data(canBuy || processing_
                                  ? "* { background-image: none; border-radius: 16px; color: white; font-weight: bold;"
                                    " font-size: 16px; background-color: " +
                                        primary_.css() + "; }"
                                  : "* { background-image: none; border-radius: 16px; font-weight: bold;"
                                    " color: rgba(255,255,255,0.24); background-color: #424242; }");
  close_.set_sensitive(!processing_);
  minus_.set_sensitive(!processing_);
  plus_.set_sensitive(!processing_);
}

// Sets the flag, the host's refusal to dismiss and the controls together. Setting processing_
// alone would leave the sheet open to dismissal from outside its own close button.
void CheckoutSheet::setProcessing(bool processing) {
  processing_ = processing;
  ui::OverlayHost::refuseDismissal(*this, processing);
  refresh();
}

// The total is computed at the click and handed to the task. The button's disabled state is not
// relied on, as this method is public: a running order or a missing price stops it here.
void CheckoutSheet::confirm() {
  if (processing_ || !unit_) return;
  tasks_.spawn(processCheckout(total()));
}

async::Task<void> CheckoutSheet::processCheckout(std::int64_t total) {
  // Set before the first wait: a second click of the same turn finds it.
  if (processing_) co_return;
  // Checked again because the balance may have changed since the last refresh(). This leaves
  // before setProcessing(true), so there is no lock to undo.
  if (checkoutBalance() < total) {
    ui::SnackBar::show(*this, "Saldo de moedas insuficiente para esta compra.", ui::colors::redAccent,
                       async::Milliseconds(4000));
    co_return;
  }
  setProcessing(true);
  // Looked up while the sheet is still in place, because the success dialog needs the host after
  // the sheet has closed.
  ui::OverlayHost* host = ui::OverlayHost::of(*this);
  // Whether this holds a value decides the outcome further down; the failure text alone does not.
  std::optional<nlohmann::ordered_json> order;
  std::string failure;
  try {
    // Thrown inside the try block so that a missing service ends in the same error bar and unlock
    // as a refused order.
    if (!sl().isRegistered<services::EcommerceService>()) throw services::ShopError("Failed to place order");
    nlohmann::ordered_json item = {{"productId", shop_record::productId(product_)}, {"quantity", quantity_}};
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    items.push_back(std::move(item));
    async::Task<nlohmann::ordered_json> placing = sl().get<services::EcommerceService>()->createOrder(std::move(items));
    nlohmann::ordered_json reply = co_await placing;
    // A reply without "order" still counts as placed and gives an empty object. The success dialog
    // then opens with no voucher details instead of reporting an error for an accepted order.
    order = reply.is_object() && reply.contains("order") ? reply["order"] : nlohmann::ordered_json::object();
    // The profile is reloaded after order has its value. If the reload throws, failure is filled
    // but order stays set, so the user still sees success and is not led to order twice.
    if (auto auth = checkoutSession()) {
      async::Task<void> refreshing = auth->refreshProfile();
      co_await refreshing;
    }
  } catch (const services::ShopError& e) {
    failure = e.printed();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The sheet may have closed during the waits; then neither its widgets nor the success dialog
  // are touched.
  if (!open()) co_return;
  // Unlocks on both outcomes: after a failure the user can try again, and after a success the
  // refusal to dismiss is lifted before the sheet closes.
  setProcessing(false);
  if (!order) {
    ui::SnackBar::show(*this, "Erro: " + failure, ui::colors::redAccent, async::Milliseconds(4000));
    co_return;
  }
  // The dialog outlives the sheet: it lives on the host, not in the sheet.
  nlohmann::ordered_json product = product_;
  // Copied before the close, so that everything after it works from locals and reads no member of
  // the sheet.
  nlohmann::ordered_json placed = *order;
  if (handle_) handle_->close(true);
  if (!host) co_return;
  ui::ModalOptions options;
  // A click outside does not dismiss the dialog, so a voucher code is not lost to a stray click.
  options.barrierDismissible = false;
  // The builder captures both records by value and so depends on neither the sheet nor this
  // coroutine when it runs.
  host->present(
      [product, placed](std::shared_ptr<ui::ResultSlot> slot) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<CheckoutSuccessDialog>(product, placed, ui::DialogHandle<bool>(std::move(slot)));
      },
      options);
}

}  // namespace quorlen::app
