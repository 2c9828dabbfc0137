/*
 * Turns the profile state's voucher JSON into a column of cards, or into one notice card when
 * there are none. Every build reads the provider afresh and keeps no record of its own, so the
 * button handlers carry copies of the code or address they need. Visiting the shop and opening an
 * activation address are coroutines held by the view's task scope. The read that follows a shop
 * visit is detached instead, and its result reaches the cards through the watched provider, not
 * through a return value.
 */
#include "app/commerce/my_vouchers_view.h"

#include <utility>

#include <atkmm/object.h>
#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "app/account/profile_provider.h"
#include "app/commerce/catalog_screen.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/models/date_text.h"
#include "platform/services/clipboard_service.h"
#include "platform/services/url_launcher.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/route.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {
namespace {

// A record that is no object, a missing key and a value of another type, such as the number 12,
// all give "", so callers need to test for emptiness only.
std::string voucherText(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Looks one level down, in "fulfillmentDetails". When that is null or a list, the object check in
// voucherText turns it into "" as well.
std::string voucherDetail(const nlohmann::json& voucher, const char* key) {
  if (!voucher.is_object()) return {};
  auto details = voucher.find("fulfillmentDetails");
  return details == voucher.end() ? std::string() : voucherText(*details, key);
}

// The card comes back managed but without a parent, so the caller must pack it or hold it:
// buildContent packs the notice card, while buildCard keeps its card in a unique_ptr until it is
// returned.
Gtk::Box* voucherGlassCard(int padding) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->get_style_context()->add_class("voucher-card");
  ui::addWidgetCss(*card,
                   "* { border-radius: 16px; background-color: rgba(127,127,127,0.08);"
                   " border: 1px solid rgba(127,127,127,0.2); padding: " +
                       std::to_string(padding) + "px; }");
  return card;
}

// The css is a whole rule with its selector, as in "* { font-size: 12px; }"; an empty one leaves
// the label in the theme's style.
Gtk::Label* voucherLabel(const std::string& text, const std::string& css) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (!css.empty()) ui::addWidgetCss(*label, css);
  return label;
}

}  // namespace

MyVouchersView::MyVouchersView() : ui::Rebuilder([this](ui::Rebuilder& r) { return buildContent(r); }) {
  get_style_context()->add_class("my-vouchers-view");
}

MyVouchersView::~MyVouchersView() = default;

std::string MyVouchersView::formatDate(const std::string& isoDate) {
  // Tested first, because an empty text that shortDay could not read would fall through value_or
  // and leave the date line blank.
  if (isoDate.empty()) return "--";
  return DateText::shortDay(isoDate).value_or(isoDate);
}

std::unique_ptr<Gtk::Widget> MyVouchersView::buildContent(ui::Rebuilder& rebuilder) {
  // With no localization scope above the view the texts are Portuguese, and no language is
  // watched.
  const AppLocalizations& l10n =
      LocalizationScope::of(*this) ? AppLocalizations::watch(rebuilder) : lookupAppLocalizations(Locale("pt"));
  ProfileProvider* profile = ui::StateScope::maybeRead<ProfileProvider>(*this);
  // This is what redraws the cards after a fetch. Without a provider the view still builds and
  // shows the invitation.
  if (profile) rebuilder.watch(*profile);
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  // A named local, so that the reference below has something to bind to for the whole build. A
  // vouchers value that is not an array counts as none.
  const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json& vouchers = profile && profile->myVouchers().is_array() ? profile->myVouchers() : empty;

  if (vouchers.empty()) {
    Gtk::Box* card = voucherGlassCard(20);
    // Asked only when there is nothing to list, so a failed refresh that leaves earlier vouchers
    // in the provider still shows their cards.
    if (profile && profile->myVouchersFailed()) {
      // A failed read is not "nothing redeemed".
      Gtk::Label* failed = voucherLabel(l10n.loadFailedRefresh(), "");
      failed->set_halign(Gtk::ALIGN_CENTER);
      failed->set_justify(Gtk::JUSTIFY_CENTER);
      failed->get_style_context()->add_class("dim-label");
      failed->get_style_context()->add_class("vouchers-failed");
      card->pack_start(*failed, Gtk::PACK_SHRINK);
    } else {
      auto* icon = Gtk::make_managed<Gtk::Label>("🎟");
      ui::addWidgetCss(*icon, "* { font-size: 32px; }");
      card->pack_start(*icon, Gtk::PACK_SHRINK);
      Gtk::Label* title = voucherLabel(l10n.vouchersEmptyTitle(), "* { font-weight: bold; }");
      title->set_halign(Gtk::ALIGN_CENTER);
      card->pack_start(*title, Gtk::PACK_SHRINK);
      Gtk::Label* hint = voucherLabel(l10n.vouchersEmptyHint(), "* { font-size: 12px; }");
      hint->set_halign(Gtk::ALIGN_CENTER);
      hint->set_justify(Gtk::JUSTIFY_CENTER);
      hint->get_style_context()->add_class("dim-label");
      card->pack_start(*hint, Gtk::PACK_SHRINK);
      auto* store = Gtk::make_managed<Gtk::Button>(l10n.catalogTitle());
      store->set_image_from_icon_name("emblem-documents-symbolic");
      // GTK 3 by default hides the image of a button that also has a label; this keeps the icon
      // visible.
      store->set_always_show_image(true);
      store->set_halign(Gtk::ALIGN_CENTER);
      store->get_style_context()->add_class("vouchers-store-button");
      // Coral, a shade darker than #FF7F50 so that its white text reads (3.3:1).
      ui::addWidgetCss(*store, "* { background-image: none; background-color: #E8663A; color: white; }");
      // The coroutine stays suspended for as long as the shop is open, so the scope has to hold it
      // beyond this click.
      store->signal_clicked().connect([this] { tasks_.spawn(openStore()); });
      card->pack_start(*store, Gtk::PACK_SHRINK);
    }
    list->pack_start(*card, Gtk::PACK_SHRINK);
  } else {
    // Each card arrives in a unique_ptr; release and manage pass its ownership to the list box,
    // which then destroys it with the rest of the build.
    for (const auto& voucher : vouchers)
      list->pack_start(*Gtk::manage(buildCard(voucher, l10n).release()), Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, so the finished tree is shown in one go.
  list->show_all();
  return list;
}

// Reads everything it needs from the record first, through the lenient helpers, then builds the
// widgets from those strings. A PIN or an activation address that is missing drops its own part of
// the card; a missing name is replaced by the fallback title.
std::unique_ptr<Gtk::Widget> MyVouchersView::buildCard(const nlohmann::json& voucher, const AppLocalizations& l10n) {
  // The object check must come first, since value() throws on other types. Only a JSON true
  // counts: an absent key gives null, and neither 1 nor "true" equals true.
  const bool esg = voucher.is_object() && voucher.value("certificateIssued", nlohmann::json()) == true;
  std::string name;
  // On a const JSON value, operator[] must not be given a missing key or index, hence the checks
  // in this order. Only the first item names the card: with items "A" and "B" the title is "A".
  if (voucher.is_object() && voucher.contains("items") && voucher["items"].is_array() && !voucher["items"].empty())
    name = voucherText(voucher["items"][0], "name");
  if (name.empty()) name = l10n.vouchersRewardFallback();
  const std::string code = voucherDetail(voucher, "voucherCode");
  const std::string pin = voucherDetail(voucher, "voucherPin");
  const std::string address = voucherDetail(voucher, "activationUrl");

  std::unique_ptr<Gtk::Box> card(voucherGlassCard(16));
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  top->pack_start(*voucherLabel(name, "* { font-weight: bold; }"), Gtk::PACK_EXPAND_WIDGET);
  // The ESG texts stay Portuguese in every language.
  Gtk::Label* chip = voucherLabel(esg ? "Impacto Gerado 🌱" : l10n.vouchersDelivered(),
                                  "* { color: " + ui::inkCss(ui::colors::green) +
                                      "; font-size: 10px; font-weight: bold; border-radius: 8px;"
                                      " background-color: rgba(76,175,80,0.15); padding: 2px 8px; }");
  chip->set_valign(Gtk::ALIGN_START);
  top->pack_start(*chip, Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);
  // A voucher without "createdAt" passes "" on to formatDate, so the line ends in "--".
  Gtk::Label* date =
      voucherLabel(l10n.vouchersRedeemedOn() + formatDate(voucherText(voucher, "createdAt")), "* { font-size: 11px; }");
  date->get_style_context()->add_class("dim-label");
  card->pack_start(*date, Gtk::PACK_SHRINK);
  card->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  Gtk::Label* codeLabel =
      voucherLabel(esg ? "RECIBO DE IMPACTO ESG" : l10n.vouchersCodeLabel(), "* { font-size: 9px; }");
  codeLabel->get_style_context()->add_class("dim-label");
  column->pack_start(*codeLabel, Gtk::PACK_SHRINK);
  Gtk::Label* codeText = voucherLabel(code, "* { font-weight: bold; }");
  // Lets the code be marked and copied by hand, besides the copy button.
  codeText->set_selectable(true);
  column->pack_start(*codeText, Gtk::PACK_SHRINK);
  if (!pin.empty()) {
    Gtk::Label* pinLabel = voucherLabel("PIN", "* { font-size: 9px; }");
    pinLabel->get_style_context()->add_class("dim-label");
    column->pack_start(*pinLabel, Gtk::PACK_SHRINK);
    column->pack_start(*voucherLabel(pin, "* { font-weight: bold; color: " + ui::inkCss(ui::colors::amber) + "; }"),
                       Gtk::PACK_SHRINK);
  }
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  auto* copyButton = Gtk::make_managed<Gtk::Button>();
  copyButton->set_image_from_icon_name("edit-copy-symbolic");
  copyButton->set_relief(Gtk::RELIEF_NONE);
  copyButton->set_valign(Gtk::ALIGN_CENTER);
  copyButton->get_style_context()->add_class("voucher-copy");
  // The button shows an icon only, so its purpose has to be given in words to screen readers here
  // and to the pointer in the tooltip.
  copyButton->get_accessible()->set_name(l10n.vouchersCodeLabel());
  copyButton->set_tooltip_text(l10n.vouchersCodeLabel());
  // Code and message are captured by value: the voucher and the texts are references borrowed for
  // this build, and the click comes later.
  copyButton->signal_clicked().connect([this, code, message = l10n.vouchersCopied()] { copy(code, message); });
  row->pack_start(*copyButton, Gtk::PACK_SHRINK);
  card->pack_start(*row, Gtk::PACK_SHRINK);

  // Only the presence of an address is tested here; whether it can be opened is asked at the
  // click, in activate.
  if (!address.empty()) {
    auto* redeem = Gtk::make_managed<Gtk::Button>(l10n.vouchersRedeemNow());
    redeem->set_image_from_icon_name("document-open-symbolic");
    redeem->set_always_show_image(true);
    redeem->get_style_context()->add_class("suggested-action");
    redeem->get_style_context()->add_class("voucher-redeem");
    redeem->signal_clicked().connect([this, address] { activate(address); });
    card->pack_start(*redeem, Gtk::PACK_SHRINK);
  }
  card->get_accessible()->set_name(name);
  return card;
}

// Suspends until the shop route closes, then has the vouchers read again, so that something
// redeemed there can appear.
async::Task<void> MyVouchersView::openStore() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  ui::RouteSettings settings;
  settings.name = "CatalogScreen";
  async::Task<std::optional<bool>> closed =
      navigator->pushForResult<bool>(std::make_unique<CatalogScreen>(), std::move(settings));
  // The result is not looked at: the vouchers are read again however the shop was left.
  co_await closed;
  // Much can happen while the shop is open; if this view's page is no longer shown, the read is
  // skipped.
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  // Detached, so the read is not tied to this view's task scope. The provider is looked up only
  // now, after the wait, instead of being held across it.
  if (auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this)) async::detach(profile->fetchMyVouchers());
}

void MyVouchersView::copy(std::string code, std::string message) {
  if (sl().isRegistered<services::ClipboardService>()) sl().get<services::ClipboardService>()->setText(code);
  ui::SnackBar::show(*this, std::move(message), ui::colors::blueAccent, async::Milliseconds(2000));
}

// Without a launcher, or with an address it declines, the click ends quietly and no task is
// started.
void MyVouchersView::activate(std::string address) {
  if (!sl().isRegistered<services::UrlLauncher>()) return;
  std::shared_ptr<services::UrlLauncher> launcher = sl().get<services::UrlLauncher>();
  if (!launcher->canLaunch(address)) return;
  // The lambda captures nothing on purpose. A coroutine's parameters are copied into its frame,
  // but captures would stay in the lambda object, which is gone once activate returns. The shared
  // pointer in the frame keeps the launcher alive during the launch.
  auto launch = [](std::shared_ptr<services::UrlLauncher> keep, std::string url) -> async::Task<void> {
    async::Task<bool> launching = keep->launch(std::move(url));
    co_await launching;
  };
  tasks_.spawn(launch(std::move(launcher), std::move(address)));
}

}  // namespace quorlen::app
