/*
 * Builds the console's product view out of the state that ManagementProvider holds. The Rebuilder
 * runs build(), which registers what it depends on, makes a whole new column and points the tab's
 * accessors at the new widgets. A header with two figures comes first, then either a message with
 * a possible retry or a list that makes its cards through buildProductCard(). Nothing is kept here
 * between builds except plain pointers into the current column, so build() clears them before it
 * sets any.
 */
#include "app/commerce/catalog_tab.h"

#include <unordered_set>

#include "app/commerce/brl_money.h"
#include "app/commerce/shop_admin_header.h"
#include "app/commerce/shop_admin_list.h"
#include "app/commerce/shop_admin_message.h"
#include "app/commerce/shop_admin_style.h"
#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/localization_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

using CatalogLoadState = ManagementProvider::LoadState;

// Passed to the header as its own style, so the gradient stays with this tab's header.
const char* const kCatalogHeaderCss =
    "* { background-image: linear-gradient(135deg, #00695C, #26A69A); border-radius: 16px; padding: 16px; }";

}  // namespace

// The lambda captures this, and body_ is a member, so the builder goes together with the tab it
// calls into.
CatalogTab::CatalogTab()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), body_([this](ui::Rebuilder& self) { return build(self); }) {
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

// Collects the tags of all products in one set and returns its size. Products that are not
// objects, "tags" that are not arrays and tags that are not strings add nothing. The comparison is
// exact: ["Casa", "casa"] and ["casa", 7] together give 2.
std::size_t CatalogTab::distinctTagCount(const std::vector<nlohmann::json>& products) {
  std::unordered_set<std::string> seen;
  for (const nlohmann::json& product : products) {
    if (!product.is_object()) continue;
    auto tags = product.find("tags");
    if (tags == product.end() || !tags->is_array()) continue;
    for (const nlohmann::json& tag : *tags) {
      if (tag.is_string()) seen.insert(tag.get<std::string>());
    }
  }
  return seen.size();
}

std::unique_ptr<Gtk::Widget> CatalogTab::build(ui::Rebuilder& self) {
  // Watching, rather than only reading, ties this build to the provider, whose later changes are
  // what bring new products or a failed state into view.
  ManagementProvider& provider = self.watch<ManagementProvider>();
  if (auto* scope = LocalizationScope::of(self)) self.watch(*scope);
  const AppLocalizations& texts = ConsoleLanguage::of(self);
  // The branches below set different pointers: message_ and retry_ for an empty catalogue, list_
  // for a filled one. Without this reset the accessors could still point at widgets of the
  // previous column.
  items_ = tags_ = message_ = nullptr;
  retry_ = nullptr;
  list_ = nullptr;

  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(16);
  const std::vector<nlohmann::json>& products = provider.products();

  auto* header = Gtk::make_managed<ShopAdminHeader>(kCatalogHeaderCss);
  items_ = header->addFigure(std::to_string(products.size()), texts.shopAdminTotalItems());
  tags_ = header->addFigure(std::to_string(distinctTagCount(products)), texts.shopAdminCategories());
  column->pack_start(*header, Gtk::PACK_SHRINK);

  // An empty vector covers both a shop without products and a read that failed before giving any;
  // the Failed flag tells the message which it is. If products are present, the list shows
  // whatever the load state.
  if (products.empty()) {
    auto* shown = Gtk::make_managed<ShopAdminMessage>(
        texts.shopAdminNoProducts(), provider.productsState() == CatalogLoadState::Failed,
        [&provider] { async::detach(provider.fetchCatalog()); }, texts);
    message_ = shown->text();
    retry_ = shown->retry();
    column->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
    column->show_all();
    return column;
  }

  // The row builder keeps this pointer, not a copy, and may run after build() has returned, so the
  // texts must live as long as the list can ask for rows.
  const AppLocalizations* language = &texts;
  // Rows read the vector through the provider at each call, while the row count is the size at
  // this build. A change in the number of products therefore needs a new build.
  auto* shown = Gtk::make_managed<ShopAdminList>(
      [source = &provider]() -> const std::vector<nlohmann::json>& { return source->products(); },
      [language](const nlohmann::json& product) { return buildProductCard(product, *language); }, products.size(), 84);
  list_ = &shown->rows();
  column->pack_start(*shown, Gtk::PACK_EXPAND_WIDGET);
  column->show_all();
  return column;
}

// Turns one product into a card and tolerates any JSON shape: a field that is missing or of the
// wrong type keeps its default, so a malformed record still gets a row and the list keeps one card
// per product.
std::unique_ptr<Gtk::Widget> CatalogTab::buildProductCard(const nlohmann::json& product,
                                                          const AppLocalizations& texts) {
  auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  card->set_margin_bottom(8);
  // The theme's card: a white tint of its own vanished in the light scheme.
  card->get_style_context()->add_class("card");
  ShopAdminStyle::apply(*card, "* { border-radius: 12px; padding: 10px; }");
  const bool object = product.is_object();
  std::optional<std::string> imageUrl;
  std::optional<std::string> name;
  // Stays 0 without a numeric price, and the card then shows a formatted zero amount.
  double price = 0;
  std::string tagLine;
  if (object) {
    auto image = product.find("imageUrl");
    if (image != product.end() && image->is_string()) imageUrl = image->get<std::string>();
    auto named = product.find("name");
    if (named != product.end() && named->is_string()) name = named->get<std::string>();
    auto priced = product.find("price");
    if (priced != product.end() && priced->is_number()) price = priced->get<double>();
    auto tags = product.find("tags");
    if (tags != product.end() && tags->is_array()) {
      for (const nlohmann::json& tag : *tags) {
        if (!tag.is_string()) continue;
        // The comma goes in only after earlier text, so skipped entries leave no gap: ["casa", 7,
        // "jardim"] gives "casa, jardim".
        if (!tagLine.empty()) tagLine += ", ";
        tagLine += tag.get<std::string>();
      }
    }
  }
  card->pack_start(*Gtk::make_managed<AppNetworkImage>(imageUrl, 60, 60, "package-x-generic-symbolic", 8),
                   Gtk::PACK_SHRINK);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  middle->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>();
  // The fallback replaces a missing or non-text name; an empty string counts as a name and is
  // shown empty.
  ui::PlainText::set(*title, name.value_or(texts.shopAdminNoName()));
  title->set_xalign(0);
  ui::ShortenedText::ellipsize(*title);
  ShopAdminStyle::apply(*title, "* { font-weight: bold; }");
  auto* tagLabel = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*tagLabel, tagLine);
  tagLabel->set_xalign(0);
  tagLabel->set_single_line_mode(true);
  ui::ShortenedText::ellipsize(*tagLabel);
  ShopAdminStyle::apply(*tagLabel, "* { opacity: 0.6; }");
  middle->pack_start(*title, Gtk::PACK_SHRINK);
  middle->pack_start(*tagLabel, Gtk::PACK_SHRINK);
  card->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);

  auto* amount = Gtk::make_managed<Gtk::Label>(BrlMoney::format(price));
  amount->set_valign(Gtk::ALIGN_CENTER);
  // Amber's ink: amber itself read 1.5:1 on the light scheme's card.
  static const std::string amberCss = "* { font-weight: bold; color: " + ui::inkCss(std::string("#FFC107")) + "; }";
  ShopAdminStyle::apply(*amount, amberCss.c_str());
  card->pack_end(*amount, Gtk::PACK_SHRINK);
  card->show_all();
  return card;
}

}  // namespace quorlen::app
