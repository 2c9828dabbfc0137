/*
 * Turns the sales state held by ManagementProvider into widgets: a band with two figures above a
 * message, a list of order cards, or both. build() watches the provider and any localization
 * scope, and on each run sets anew the raw pointers that the accessors read. The figures come from
 * the statistics and the cards from the orders, two states that can fail separately. The small
 * readers give a fallback for a missing or mistyped key, so a malformed order still yields a card.
 */
#include "app/commerce/sales_tab.h"

#include <glib.h>

#include <string>

#include "app/commerce/brl_money.h"
#include "app/commerce/shop_admin_header.h"
#include "app/commerce/shop_admin_list.h"
#include "app/commerce/shop_admin_message.h"
#include "app/commerce/shop_admin_style.h"
#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/core/l10n/localization_scope.h"
#include "app/core/models/date_text.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

using LoadState = ManagementProvider::LoadState;

const char* const kSalesHeaderCss =
    "* { background-image: linear-gradient(135deg, #1565C0, #42A5F5); border-radius: 16px; padding: 16px; }";
// A chip's text takes its colour's ink: green or amber itself read 1.4 to
// 2.2:1 on their own tint in the light scheme.
const std::string& chipCss(bool paid) {
  // Both rule sets are put together on first use and kept for the run, so inkCss is asked once per
  // colour and the c_str() passed on stays valid.
  static const std::string paidCss = "* { color: " + ui::inkCss(std::string("#4CAF50")) +
                                     "; background-color: rgba(76, 175, 80, 0.2); border-radius: 8px;"
                                     " padding: 2px 8px; font-weight: bold; }";
  static const std::string otherCss = "* { color: " + ui::inkCss(std::string("#FFC107")) +
                                      "; background-color: rgba(255, 193, 7, 0.2); border-radius: 8px;"
                                      " padding: 2px 8px; font-weight: bold; }";
  return paid ? paidCss : otherCss;
}
// Padding, not a border width: a box's background shrinks with its border
// width, which left the texts flush against the card's edge.
const char* const kShopCardCss = "* { border-radius: 12px; padding: 12px; }";

// A value that is not a JSON number, the text "12" included, counts as 0, so there is an amount to
// format in any case.
double salesNumber(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto found = record.find(key);
  return found != record.end() && found->is_number() ? found->get<double>() : 0.0;
}

// None rather than an empty text, so each caller picks its fallback: the card uses "" for id and
// status, formatDate writes "--".
std::optional<std::string> salesText(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Gtk::Label* salesLabel(Gtk::Box& box, const std::string& text, bool expand = false) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  box.pack_start(*label, expand ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);
  return label;
}

}  // namespace

SalesTab::SalesTab() : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

std::string SalesTab::formatDate(const std::optional<std::string>& text) {
  if (!text) return "--";
  return DateText::dayMonthTime(*text).value_or(*text);
}

// "65f0c1a9be" has ten characters, is cut at position 4 and gives "C1A9BE"; "a1b" is not cut and
// gives "A1B".
std::string SalesTab::shortOrderNumber(const std::string& id) {
  // Ids are ASCII; the upper-casing leaves other bytes alone.
  std::string tail = id.size() > 6 ? id.substr(id.size() - 6) : id;
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return tail;
}

std::unique_ptr<Gtk::Widget> SalesTab::build(ui::Rebuilder& self) {
  ManagementProvider& provider = self.watch<ManagementProvider>();
  if (auto* scope = LocalizationScope::of(self)) self.watch(*scope);
  const AppLocalizations& texts = ConsoleLanguage::of(self);
  // These point into the widgets of the run before. They are cleared first because the branches
  // below set only some of them: a list shown after a failure would otherwise leave retryButton()
  // pointing at a button of the old tree.
  count_ = revenue_ = message_ = nullptr;
  retry_ = nullptr;
  list_ = nullptr;

  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);

  const std::optional<nlohmann::json>& stats = provider.salesStats();
  const bool statsFailed = provider.salesStatsState() == LoadState::Failed;
  std::string countText = "0";
  if (stats && stats->is_object()) {
    auto found = stats->find("orderCount");
    if (found != stats->end() && found->is_number()) {
      // A count sent as 12.0 is cut to a whole number first; std::to_string on the double would
      // show "12.000000".
      countText = found->is_number_float() ? std::to_string(std::int64_t(found->get<double>()))
                                           : std::to_string(found->get<std::int64_t>());
    }
  }
  std::string revenueText = BrlMoney::format(stats ? salesNumber(*stats, "totalRevenue") : 0.0);
  // Figures read before stay, with the failure line below; only a failure
  // with nothing read shows "—".
  if (statsFailed && !stats) countText = revenueText = "—";
  auto* header = Gtk::make_managed<ShopAdminHeader>(kSalesHeaderCss);
  count_ = header->addFigure(countText, texts.shopAdminOrders());
  revenue_ = header->addFigure(revenueText, texts.shopAdminRevenue());
  column->pack_start(*header, Gtk::PACK_SHRINK);

  const std::vector<nlohmann::json>& orders = provider.orders();
  // Either read failing brings up the failure line, so figures that could not be refreshed are
  // marked even when the orders arrived.
  const bool failed = provider.ordersState() == LoadState::Failed || statsFailed;
  // Captures the provider, not the tab, and detaches the read, so a rebuild that replaces the
  // button does not end it.
  auto retry = [&provider] { async::detach(provider.fetchSalesData()); };
  if (orders.empty()) {
    auto* shown = Gtk::make_managed<ShopAdminMessage>(texts.shopAdminNoSales(), failed, retry, texts);
    message_ = shown->text();
    retry_ = shown->retry();
    column->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
    column->show_all();
    return column;
  }
  if (failed) {
    // Above the rows still held.
    auto* shown = Gtk::make_managed<ShopAdminMessage>(texts.shopAdminNoSales(), true, retry, texts);
    message_ = shown->text();
    retry_ = shown->retry();
    column->pack_start(*shown, Gtk::PACK_SHRINK);
  }

  // The list builds cards after this function has returned, so the builder keeps the address of
  // the texts; they and the provider must outlive the list.
  const AppLocalizations* language = &texts;
  // The row count is fixed here while the records are read again per row; a changed number of
  // orders reaches the list through the next build().
  auto* shown = Gtk::make_managed<ShopAdminList>(
      [source = &provider]() -> const std::vector<nlohmann::json>& { return source->orders(); },
      [language](const nlohmann::json& order) { return buildOrderCard(order, *language); }, orders.size(), 110);
  list_ = &shown->rows();
  column->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
  column->show_all();
  return column;
}

// Static, so a card depends on its record and the texts alone. Even a record that is no object
// gives a full card: no id, an empty chip, 0 items, "--" and an amount of 0.
std::unique_ptr<Gtk::Widget> SalesTab::buildOrderCard(const nlohmann::json& order, const AppLocalizations& texts) {
  auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_margin_bottom(8);
  // The theme's card: a white tint of its own vanished in the light scheme.
  card->get_style_context()->add_class("card");
  ShopAdminStyle::apply(*card, kShopCardCss);

  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const std::string id = salesText(order, "_id").value_or("");
  salesLabel(*first, texts.shopAdminOrderPrefix() + shortOrderNumber(id), true);
  std::string status = salesText(order, "status").value_or("");
  // Compared before the loop below turns the status into capitals; afterwards "PAID" would no
  // longer match.
  const bool paid = status == "paid";
  for (char& c : status) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  auto* chip = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*chip, status);
  chip->get_style_context()->add_class(paid ? "status-paid" : "status-other");
  ShopAdminStyle::apply(*chip, chipCss(paid).c_str());
  first->pack_end(*chip, Gtk::PACK_SHRINK);
  card->pack_start(*first, Gtk::PACK_SHRINK);

  auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // Counts the entries of the array, not a quantity inside them; a missing or other value leaves
  // 0.
  std::size_t items = 0;
  if (order.is_object()) {
    auto found = order.find("items");
    if (found != order.end() && found->is_array()) items = found->size();
  }
  salesLabel(*second, texts.shopAdminItems() + std::to_string(items));
  card->pack_start(*second, Gtk::PACK_SHRINK);

  auto* third = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  salesLabel(*third, texts.shopAdminDate() + formatDate(salesText(order, "createdAt")), true);
  auto* amount = Gtk::make_managed<Gtk::Label>(BrlMoney::format(salesNumber(order, "totalAmount")));
  ShopAdminStyle::apply(*amount, "* { font-weight: bold; font-size: 18px; }");
  third->pack_end(*amount, Gtk::PACK_SHRINK);
  card->pack_start(*third, Gtk::PACK_SHRINK);
  card->show_all();
  return card;
}

}  // namespace quorlen::app
