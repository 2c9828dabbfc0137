/*
 * Draws the bell from three flags. setFlags() stores the first two before it redraws, because
 * iconName() and color() work from the stored values; the third only switches the dot.
 */
#include "app/feed/feed_bell.h"

namespace quorlen::app {

namespace {

constexpr std::uint32_t kRed = 0xFFF44336;
constexpr std::uint32_t kGreen = 0xFF4CAF50;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

}  // namespace

FeedBell::FeedBell() : colour_(Gtk::CssProvider::create()) {
  set_relief(Gtk::RELIEF_NONE);
  get_accessible()->set_name("Notificações");
  icon_.set_pixel_size(22);
  overlay_.add(icon_);
  dot_.set_size_request(8, 8);
  dot_.set_halign(Gtk::ALIGN_END);
  dot_.set_valign(Gtk::ALIGN_START);
  // Keeps a show_all() on a parent from revealing the dot; setFlags() alone decides.
  dot_.set_no_show_all(true);
  auto dotStyle = Gtk::CssProvider::create();
  dotStyle->load_from_data("box { background-color: #2196F3; border-radius: 4px; }");
  dot_.get_style_context()->add_provider(dotStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  overlay_.add_overlay(dot_);
  add(overlay_);
  icon_.get_style_context()->add_provider(colour_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Gives the bell its first icon and colour, as neither is set above.
  setFlags(false, false, false);
}

void FeedBell::setFlags(bool direct, bool everyone, bool any) {
  direct_ = direct;
  everyone_ = everyone;
  icon_.set_from_icon_name(iconName(), Gtk::ICON_SIZE_BUTTON);
  // Loading replaces the provider's earlier rule, so colours do not pile up.
  colour_->load_from_data("image { color: " + color().css() + "; }");
  dot_.set_visible(any);
}

std::string FeedBell::iconName() const { return direct_ || everyone_ ? kActiveIcon : kPlainIcon; }

ui::Color FeedBell::color() const { return ui::Color(direct_ ? kRed : everyone_ ? kGreen : kWhite); }

}  // namespace quorlen::app
