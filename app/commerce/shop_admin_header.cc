/*
 * Styles a horizontal box with the caller's CSS and fills it with two-line figures, one column per
 * addFigure() call, in the order of the calls.
 */
#include "app/commerce/shop_admin_header.h"

#include "app/commerce/shop_admin_style.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {

ShopAdminHeader::ShopAdminHeader(const char* css) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_homogeneous(true);
  ShopAdminStyle::apply(*this, css);
}

Gtk::Label* ShopAdminHeader::addFigure(const std::string& value, const std::string& label) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* top = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*top, value);
  ShopAdminStyle::apply(*top, "* { color: white; font-weight: bold; font-size: 24px; }");
  auto* bottom = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*bottom, label);
  ShopAdminStyle::apply(*bottom, "* { color: rgba(255, 255, 255, 0.8); font-size: 12px; }");
  column->pack_start(*top, Gtk::PACK_SHRINK);
  column->pack_start(*bottom, Gtk::PACK_SHRINK);
  // The default packing expands, which together with the homogeneous box spreads the columns
  // evenly over the width.
  pack_start(*column);
  return top;
}

}  // namespace quorlen::app
