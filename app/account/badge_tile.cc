#include "app/account/badge_tile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/stylecontext.h>

namespace quorlen::app {

namespace {

constexpr int kSymbolSize = 32;
constexpr int kNameGap = 4;
constexpr ui::Color kLockedGrey(0xFF9E9E9E);

// Every tile shares one provider: parsing a stylesheet per tile was a visible
// part of the grid's cost.
const Glib::RefPtr<Gtk::CssProvider>& badgeTileStyle() {
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("button.badge-tile { padding: 2px; }");
    return p;
  }();
  return provider;
}

// Finished medallions (glow, disc, ring and symbol), shared by the tiles of
// one look and size: drawing antialiased arcs straight onto the window was
// most of a tile's cost. Cleared when the icon theme changes, and when window
// resizes have filled it with sizes no longer shown.
using MedallionKey = std::tuple<std::string, std::uint32_t, bool, int, int, int>;
std::map<MedallionKey, Cairo::RefPtr<Cairo::Surface>>& badgeMedallionCache() {
  static std::map<MedallionKey, Cairo::RefPtr<Cairo::Surface>> cache;
  static const bool watching = [] {
    Gtk::IconTheme::get_default()->signal_changed().connect([] { cache.clear(); });
    return true;
  }();
  (void)watching;
  return cache;
}
constexpr std::size_t kMedallionCacheLimit = 256;

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, ui::Color colour, double alpha) {
  cr->set_source_rgba(colour.red() / 255.0, colour.green() / 255.0, colour.blue() / 255.0, alpha);
}

}  // namespace

BadgeTile::BadgeTile(const BadgeModel& badge, const char* iconName, ui::Color colour)
    : unlocked_(badge.isUnlocked()), colour_(colour), name_(badge.name()), iconName_(iconName) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("badge-tile");
  get_style_context()->add_provider(badgeTileStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  get_accessible()->set_name(name_);
  set_tooltip_text(name_);
}

Gtk::SizeRequestMode BadgeTile::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void BadgeTile::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Button::get_preferred_height_for_width_vfunc(width, minimum, natural);
  const int wanted = int(std::lround(width / kAspect));
  minimum = std::max(minimum, wanted);
  natural = std::max(natural, wanted);
}

bool BadgeTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The button draws its background, frame and focus ring; the face goes
  // inside its padding.
  Gtk::Button::on_draw(cr);
  auto style = get_style_context();
  const Gtk::StateFlags state = get_state_flags();
  const Gtk::Border padding = style->get_padding(state);
  const Gtk::Border border = style->get_border(state);
  const double left = padding.get_left() + border.get_left();
  const double top = padding.get_top() + border.get_top();
  const double width = get_allocated_width() - left - padding.get_right() - border.get_right();
  const double height = get_allocated_height() - top - padding.get_bottom() - border.get_bottom();
  if (width <= 0 || height <= 0) return false;
  cr->save();
  cr->translate(left, top);

  // The name along the bottom, one line, cut with an ellipsis; set as plain
  // text, never markup.
  auto layout = create_pango_layout(name_);
  Pango::AttrList attributes;
  auto scale = Pango::Attribute::create_attr_scale(PANGO_SCALE_SMALL);
  attributes.insert(scale);
  if (unlocked_) {
    auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(bold);
  }
  layout->set_attributes(attributes);
  layout->set_width(int(width * PANGO_SCALE));
  layout->set_ellipsize(Pango::ELLIPSIZE_END);
  layout->set_alignment(Pango::ALIGN_CENTER);
  int textWidth = 0;
  int textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);

  const double circleHeight = std::max(0.0, height - textHeight - kNameGap);
  const int side = int(std::min(width, circleHeight));
  if (side > 0) {
    cr->set_source(medallion(cr->get_target(), side), std::floor((width - side) / 2),
                   std::floor((circleHeight - side) / 2));
    cr->paint();
  }

  const Gdk::RGBA text = style->get_color(state);
  cr->set_source_rgba(text.get_red(), text.get_green(), text.get_blue(), text.get_alpha() * (unlocked_ ? 1.0 : 0.5));
  cr->move_to(0, height - textHeight);
  layout->show_in_cairo_context(cr);
  cr->restore();
  return false;
}

Cairo::RefPtr<Cairo::Surface> BadgeTile::medallion(const Cairo::RefPtr<Cairo::Surface>& target, int side) {
  const int scale = get_scale_factor();
  const ui::Color tint = unlocked_ ? colour_ : kLockedGrey;
  auto& cache = badgeMedallionCache();
  const MedallionKey key{iconName_, tint.argb(), unlocked_, side, scale, int(cairo_surface_get_type(target->cobj()))};
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  if (cache.size() >= kMedallionCacheLimit) cache.clear();

  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side * scale, side * scale);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  const double centre = side / 2.0;
  const double radius = std::max(0.0, side / 2.0 - 4);
  if (unlocked_) {
    // A soft glow around unlocked badges.
    cr->arc(centre, centre, radius + 3, 0, 2 * M_PI);
    setSource(cr, tint, 0.25);
    cr->fill();
  }
  cr->arc(centre, centre, radius, 0, 2 * M_PI);
  setSource(cr, tint, unlocked_ ? 0.2 : 0.1);
  cr->fill_preserve();
  setSource(cr, tint, unlocked_ ? 0.8 : 0.3);
  cr->set_line_width(2);
  cr->stroke();

  const ui::Color symbolTint = unlocked_ ? colour_ : kLockedGrey.withOpacity(0.6);
  Gtk::IconInfo info =
      Gtk::IconTheme::get_default()->lookup_icon(iconName_, kSymbolSize, scale, Gtk::ICON_LOOKUP_FORCE_SIZE);
  if (info) {
    GdkRGBA colour{symbolTint.red() / 255.0, symbolTint.green() / 255.0, symbolTint.blue() / 255.0,
                   symbolTint.alpha() / 255.0};
    GError* rawError = nullptr;
    // The C call: the C++ one insists on the three state colours too.
    Glib::RefPtr<Gdk::Pixbuf> pixbuf =
        Glib::wrap(gtk_icon_info_load_symbolic(info.gobj(), &colour, nullptr, nullptr, nullptr, nullptr, &rawError));
    // A broken icon file leaves the circle empty rather than failing the page.
    const std::unique_ptr<GError, decltype(&g_error_free)> error(rawError, g_error_free);
    if (pixbuf) {
      const Cairo::RefPtr<Cairo::Surface> symbol(
          new Cairo::Surface(gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr), true));
      cr->set_source(symbol, centre - kSymbolSize / 2.0, centre - kSymbolSize / 2.0);
      cr->paint();
    }
  }
  surface->flush();
  // Kept in the window system's format, so that each tile's paint is a copy
  // there rather than an upload of the pixels.
  const Cairo::RefPtr<Cairo::Surface> similar(
      new Cairo::Surface(cairo_surface_create_similar(target->cobj(), CAIRO_CONTENT_COLOR_ALPHA, side, side), true));
  auto copy = Cairo::Context::create(similar);
  copy->set_source(surface, 0, 0);
  copy->set_operator(Cairo::OPERATOR_SOURCE);
  copy->paint();
  cache.emplace(key, similar);
  return similar;
}

}  // namespace quorlen::app
