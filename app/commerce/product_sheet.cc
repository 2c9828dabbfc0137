/*
 * Lays out a product teaser once, in the constructor, and leads from its buy button to the
 * checkout. Only the name and the id come from the caller; the stock line, the price and the
 * description are fixed texts. Both buttons end the sheet through the optional handle: buying
 * closes it with true, continuing dismisses it. The checkout is presented on the overlay host
 * rather than from the sheet, which may be gone by then.
 */
#include "app/commerce/product_sheet.h"

#include <chrono>
#include <memory>
#include <utility>

#include <atkmm/object.h>

#include "app/commerce/checkout_sheet.h"
#include "app/core/app_settings.h"
#include "platform/ui/overlays/modal_options.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

Gtk::Label* productSheetLine(const std::string& text, const std::string& css) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  ui::addWidgetCss(*label, css);
  return label;
}

}  // namespace

// The ordered JSON type keeps the keys in the order written here, where the plain one would sort
// them by name.
nlohmann::ordered_json ProductSheet::demoProduct(const std::string& productName,
                                                 const std::optional<std::string>& productId) {
  return nlohmann::ordered_json{{"id", productId.value_or("mock_id")},
                                {"name", productName},
                                {"price", 299.9},
                                {"imageUrl", AppSettings::current().productPlaceholderImageUrl}};
}

ProductSheet::ProductSheet(std::string productName, std::optional<std::string> productId,
                           std::optional<ui::DialogHandle<bool>> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      productName_(std::move(productName)),
      productId_(std::move(productId)),
      handle_(std::move(handle)),
      buy_("COMPRA RÁPIDA (Checkout 1-Click)"),
      continue_("Continuar Assistindo") {
  get_style_context()->add_class("product-sheet");
  // The frosted look of GTK 3: a dark tint over the video. Padding, not a
  // border width, which lies outside the painted card.
  ui::addWidgetCss(*this,
                   "* { background-color: rgba(0,0,0,0.8); color: white; border: 1px solid rgba(255,255,255,0.1);"
                   " border-top-left-radius: 30px; border-top-right-radius: 30px; padding: 24px; }");
  // Reads the member, not the parameter, which was moved from in the initialiser list.
  get_accessible()->set_name(productName_);

  auto* handleBar = Gtk::make_managed<Gtk::Box>();
  // An empty box has no size of its own, so the bar gets 40 by 4 pixels, and the centring keeps it
  // from being stretched across the sheet.
  handleBar->set_size_request(40, 4);
  handleBar->set_halign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(*handleBar, "* { background-color: rgba(255,255,255,0.24); border-radius: 2px; }");
  pack_start(*handleBar, Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->set_size_request(100, 100);
  ui::addWidgetCss(*tile,
                   "* { background-color: rgba(255,255,255,0.05); border: 1px solid rgba(255,255,255,0.1);"
                   " border-radius: 15px; }");
  // The icon and the three text labels are members, not managed widgets: the boxes around them
  // only display them, and the sheet destroys them.
  bag_.set_text("🛍");
  ui::addWidgetCss(bag_, "* { font-size: 40px; color: " + ui::colors::amber.css() + "; }");
  tile->pack_start(bag_, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*tile, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  // The name is the caller's text and goes through PlainText, unlike the fixed texts below.
  ui::PlainText::set(name_, productName_);
  name_.set_xalign(0);
  name_.set_line_wrap(true);
  ui::addWidgetCss(name_, "* { color: white; font-weight: bold; font-size: 22px; }");
  texts->pack_start(name_, Gtk::PACK_SHRINK);
  stock_.set_text("Disponível em estoque • Frete Grátis");
  stock_.set_xalign(0);
  stock_.set_line_wrap(true);
  ui::addWidgetCss(stock_, "* { color: " + ui::colors::greenAccent.css() + "; font-size: 13px; }");
  texts->pack_start(stock_, Gtk::PACK_SHRINK);
  // Written out separately from the 299.9 in demoProduct; a change to one needs the same change in
  // the other, or the checkout gets a different price from the one shown.
  price_.set_text("R$ 299,90");
  price_.set_xalign(0);
  ui::addWidgetCss(price_, "* { color: " + ui::colors::amber.css() + "; font-weight: bold; font-size: 24px; }");
  texts->pack_start(price_, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*row, Gtk::PACK_SHRINK);
  // The entrances start with the sheet's first frame.
  using Entrance = ui::EntranceAnimation;
  Entrance::play(bag_, {Entrance::Effect::ZoomIn, std::chrono::milliseconds(800)});
  // The order sets the stagger: the third value below is 200 ms times the index, so 0 for the
  // name, 200 for the stock line and 400 for the price.
  Gtk::Label* lines[] = {&name_, &stock_, &price_};
  for (int i = 0; i < 3; ++i) {
    Entrance::play(*lines[i], {Entrance::Effect::SlideLeft, std::chrono::milliseconds(800),
                               std::chrono::milliseconds(200 * i), 40});
  }

  pack_start(*productSheetLine("Este produto foi selecionado com base nas tags do vídeo assistido. Qualidade premium "
                               "garantida pelo tenant configurado.",
                               "* { color: rgba(255,255,255,0.7); font-size: 14px; }"),
             Gtk::PACK_SHRINK);

  // The -1 leaves the width to the layout; only the height gets a minimum of 55 pixels.
  buy_.set_size_request(-1, 55);
  // A theme may paint buttons with a background image, which would cover the plain colour, so it
  // is switched off.
  ui::addWidgetCss(buy_, "* { background-image: none; background-color: " + ui::colors::amber.css() +
                             "; color: black; font-weight: bold; font-size: 16px; border-radius: 15px; }");
  buy_.signal_clicked().connect([this] { buy(); });
  pack_start(buy_, Gtk::PACK_SHRINK);
  continue_.set_relief(Gtk::RELIEF_NONE);
  continue_.set_halign(Gtk::ALIGN_CENTER);
  ui::addWidgetCss(continue_, "* { color: rgba(255,255,255,0.38); }");
  continue_.signal_clicked().connect([this] {
    // Without a handle there is nothing to dismiss, and the click has no effect.
    if (handle_) handle_->dismiss();
  });
  pack_start(continue_, Gtk::PACK_SHRINK);
  // Shows the contents only; the sheet's own visibility is left to whoever presents it.
  show_all_children();
}

void ProductSheet::buy() {
  // The checkout opens on the host, as the quick-buy sheet goes away.
  ui::OverlayHost* host = ui::OverlayHost::of(*this);
  // Built from the members before the close below. Closing may destroy the sheet, so from there on
  // only the locals host and product are used.
  nlohmann::ordered_json product = demoProduct(productName_, productId_);
  if (handle_) handle_->close(true);
  // Checked after the close, so a sheet outside any host still reports true to its opener, though
  // no checkout follows.
  if (!host) return;
  ui::ModalOptions options;
  options.placement = ui::ModalPlacement::Bottom;
  options.transparentBackground = true;
  // The builder holds its own copy of the product, so it does not depend on this call's locals or
  // on the sheet when the host runs it.
  host->present(
      [product](std::shared_ptr<ui::ResultSlot> slot) -> std::unique_ptr<Gtk::Widget> {
        // The host's result slot is wrapped in a handle, which gives the checkout the means to
        // close its own overlay with a bool.
        return std::make_unique<CheckoutSheet>(product, ui::DialogHandle<bool>(std::move(slot)));
      },
      options);
}

}  // namespace quorlen::app
