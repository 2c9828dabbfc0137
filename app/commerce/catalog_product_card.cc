/*
 * Builds a shop card from one product record, with all the work done in the constructor: the
 * category and the digital check choose the badge and the button, and other fields fill the
 * picture and the labels. Nothing updates a card afterwards, so a new size means a new card, which
 * is what CatalogProductGrid makes. The picture takes the height left over by a footer of fixed
 * height. The badge and the organisation label exist only for products that call for them, so
 * their accessors can return null.
 */
#include "app/commerce/catalog_product_card.h"

#include <algorithm>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include "app/commerce/shop_record.h"
#include "app/core/controls/app_network_image.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

constexpr double kCardRadius = 16;
// The lower part: name, the cause's line, price and button.
constexpr int kCardFooterHeight = 118;

struct CatalogBadgeLook {
  const char* text;
  ui::Color background;
  ui::Color foreground;
};

// The category is tested before the digital check, so a digital product in the esg category gets
// the donation badge and not the instant delivery one. A product that matches none of the tests
// gets no badge.
std::optional<CatalogBadgeLook> catalogBadge(const nlohmann::ordered_json& product) {
  const std::string kind = shop_record::category(product);
  if (kind == "esg") return CatalogBadgeLook{"🌱 ESG / DOAÇÃO", ui::colors::greenAccent, ui::colors::black};
  if (kind == "corporate") return CatalogBadgeLook{"🏢 BENEFÍCIO", ui::Color(0xFFFFD740), ui::colors::black};
  if (shop_record::isDigital(product))
    return CatalogBadgeLook{"⚡ ENTREGA INSTANTÂNEA", ui::Color(0xFF2962FF), ui::colors::white};
  return std::nullopt;
}

struct CatalogButtonLook {
  const char* label;
  ui::Color color;
};

// Any category other than corporate and esg, an unknown one included, gets the plain buy button in
// the colour passed as primary.
CatalogButtonLook catalogButton(const nlohmann::ordered_json& product, ui::Color primary) {
  const std::string kind = shop_record::category(product);
  if (kind == "corporate") return {"Solicitar", ui::Color(0xFFFF8F00)};
  if (kind == "esg") return {"Apoiar Causa", ui::Color(0xFF2E7D32)};
  return {"Comprar", primary};
}

}  // namespace

CatalogProductCard::CatalogProductCard(const nlohmann::ordered_json& product, ui::Color primary, bool dark, int width,
                                       int height, std::string placeholderImageUrl, std::function<void()> onBuy)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("catalog-product-card");
  set_size_request(width, height);
  ui::addWidgetCss(*this, dark ? "* { background-color: #212121; border-radius: 16px; }"
                               : "* { background-color: #ffffff; border-radius: 16px;"
                                 " border: 1px solid rgba(0,0,0,0.05);"
                                 " box-shadow: 0 4px 8px rgba(0,0,0,0.03); }");

  // Upper part: the picture (or the placeholder picture) with the kind badge.
  std::optional<std::string> image = shop_record::text(product, "imageUrl");
  // A missing and an empty address are treated alike. With no placeholder either, image ends up as
  // nullopt and imageUrl_ as an empty string.
  if (!image || image->empty()) image = placeholderImageUrl.empty() ? std::nullopt : std::optional(placeholderImageUrl);
  imageUrl_ = image.value_or("");
  // At a height of 290 the picture gets 290 - 118 = 172; the minimum of 40 matters only for cards
  // lower than 158.
  const int pictureHeight = std::max(40, height - kCardFooterHeight);
  auto* picture = Gtk::make_managed<AppNetworkImage>(image, width, pictureHeight, "image-x-generic-symbolic", 0);
  picture->set_size_request(width, pictureHeight);
  picture_.add(*picture);
  picture_.set_vexpand(true);
  if (auto look = catalogBadge(product)) {
    badge_ = Gtk::make_managed<Gtk::Label>();
    ui::PlainText::set(*badge_, look->text);
    badge_->set_halign(Gtk::ALIGN_START);
    badge_->set_valign(Gtk::ALIGN_START);
    badge_->property_margin() = 8;
    const ui::Color glow = look->background.withOpacity(0.4);
    ui::addWidgetCss(*badge_, "* { background-color: " + look->background.withOpacity(0.9).css() +
                                  "; color: " + look->foreground.css() +
                                  "; font-weight: bold; font-size: 9px; padding: 3px 8px; border-radius: 8px;"
                                  " box-shadow: 0 0 8px " +
                                  glow.css() + "; }");
    picture_.add_overlay(*badge_);
  }
  pack_start(picture_, Gtk::PACK_EXPAND_WIDGET);

  // Lower part.
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  footer->property_margin() = 10;
  ui::PlainText::set(name_, shop_record::text(product, "name").value_or("Sem nome"));
  name_.set_xalign(0);
  ui::ShortenedText::ellipsize(name_);
  // Caps the natural width at about one character, so a long name is shortened and does not widen
  // the card; the vertical box still gives the label its full width.
  name_.set_max_width_chars(1);
  ui::addWidgetCss(name_, "* { font-weight: bold; font-size: 14px; }");
  footer->pack_start(name_, Gtk::PACK_SHRINK);

  if (shop_record::category(product) == "esg") {
    auto entity = product.find("esgEntity");
    // Only an object is read for its name; a null or plain value adds no line, while an object
    // without a name leaves the bare prefix.
    if (entity != product.end() && entity->is_object()) {
      organisation_ = Gtk::make_managed<Gtk::Label>();
      ui::PlainText::set(*organisation_, "ONG: " + shop_record::text(*entity, "name").value_or(""));
      organisation_->set_xalign(0);
      ui::ShortenedText::ellipsize(*organisation_);
      organisation_->set_max_width_chars(1);
      ui::addWidgetCss(*organisation_,
                       "* { color: " + ui::colors::greenAccent.css() + "; font-weight: bold; font-size: 10px; }");
      footer->pack_start(*organisation_, Gtk::PACK_SHRINK);
    }
  }

  auto* priceRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* coin = Gtk::make_managed<Gtk::Image>();
  coin->set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_MENU);
  ui::addWidgetCss(*coin, "* { color: " + ui::colors::amber.css() + "; }");
  priceRow->pack_start(*coin, Gtk::PACK_SHRINK);
  // The price as the reply wrote it: the checkout charges its integer part.
  std::optional<std::string> price = shop_record::priceText(product);
  ui::PlainText::set(price_, price ? *price + " Moedas" : std::string("—"));
  ui::addWidgetCss(price_, "* { font-weight: bold; }");
  priceRow->pack_start(price_, Gtk::PACK_SHRINK);
  footer->pack_start(*priceRow, Gtk::PACK_SHRINK);

  const CatalogButtonLook button = catalogButton(product, primary);
  buy_.set_label(button.label);
  // Many cards can carry the same button text, so the accessible name adds the product. It reads
  // name_, which must be filled before this line.
  buy_.get_accessible()->set_name(std::string(button.label) + ": " + name_.get_text());
  ui::addWidgetCss(buy_, "* { background-image: none; background-color: " + button.color.css() +
                             "; color: #ffffff; font-weight: bold; font-size: 12px; border-radius: 8px; }");
  // Without a price there is nothing to charge.
  buy_.set_sensitive(price.has_value());
  buy_.signal_clicked().connect(std::move(onBuy));
  footer->pack_end(buy_, Gtk::PACK_SHRINK);
  pack_start(*footer, Gtk::PACK_SHRINK);
  // Fixes the footer's minimum at the height that pictureHeight has already set aside for it.
  footer->set_size_request(-1, kCardFooterHeight);
  show_all();
}

}  // namespace quorlen::app
