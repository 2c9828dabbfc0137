#include "app/account/badge_tile.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

namespace {

void tileStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

BadgeTile::BadgeTile(const BadgeModel& badge, const char* iconName, ui::Color colour)
    : unlocked_(badge.isUnlocked()), colour_(colour), column_(Gtk::ORIENTATION_VERTICAL, 4) {
  set_relief(Gtk::RELIEF_NONE);
  tileStyle(*this, "button { padding: 2px; }");
  get_accessible()->set_name(badge.name());
  set_tooltip_text(badge.name());

  disc_.set_hexpand(true);
  disc_.set_vexpand(true);
  disc_.signal_draw().connect(sigc::mem_fun(*this, &BadgeTile::drawCircle));
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_DND);
  icon_.set_pixel_size(32);
  tileStyle(icon_, "image { color: " + (unlocked_ ? colour_.css() : std::string("rgba(158,158,158,0.6)")) + "; }");
  circle_.add(disc_);
  circle_.add_overlay(icon_);
  circle_.set_vexpand(true);
  column_.pack_start(circle_, Gtk::PACK_EXPAND_WIDGET);

  ui::PlainText::set(name_, badge.name());
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_max_width_chars(1);
  name_.set_justify(Gtk::JUSTIFY_CENTER);
  tileStyle(name_, unlocked_ ? "label { font-weight: bold; font-size: smaller; }"
                             : "label { opacity: 0.5; font-size: smaller; }");
  column_.pack_start(name_, Gtk::PACK_SHRINK);
  add(column_);
}

Gtk::SizeRequestMode BadgeTile::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void BadgeTile::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Button::get_preferred_height_for_width_vfunc(width, minimum, natural);
  const int wanted = int(std::lround(width / kAspect));
  minimum = std::max(minimum, wanted);
  natural = std::max(natural, wanted);
}

bool BadgeTile::drawCircle(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = disc_.get_allocated_width();
  const double height = disc_.get_allocated_height();
  const double radius = std::max(0.0, std::min(width, height) / 2 - 4);
  const ui::Color fill = unlocked_ ? colour_ : ui::Color(0xFF9E9E9E);
  if (unlocked_) {
    // A soft glow around unlocked badges.
    cr->arc(width / 2, height / 2, radius + 3, 0, 2 * M_PI);
    cr->set_source_rgba(fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0, 0.25);
    cr->fill();
  }
  cr->arc(width / 2, height / 2, radius, 0, 2 * M_PI);
  cr->set_source_rgba(fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0, unlocked_ ? 0.2 : 0.1);
  cr->fill_preserve();
  cr->set_source_rgba(fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0, unlocked_ ? 0.8 : 0.3);
  cr->set_line_width(2);
  cr->stroke();
  return false;
}

}  // namespace quorlen::app
