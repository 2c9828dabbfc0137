/*
 * Builds a settings page's title row in one constructor: it names the caller's back button, moves
 * it in from any earlier parent, and puts a bold title that can shorten beside it.
 */
#include "app/account/settings_page_bar.h"
#include "platform/ui/widgets/shortened_text.h"

#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace quorlen::app {

SettingsPageBar::SettingsPageBar(Gtk::Button& back, const std::string& backName, const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_margin_start(4);
  set_margin_end(8);
  set_margin_top(4);
  set_margin_bottom(4);
  back.set_tooltip_text(backName);
  back.get_accessible()->set_name(backName);
  // GTK won't pack a widget that still has a parent, so the button must leave the previous bar
  // first.
  if (auto* parent = back.get_parent()) parent->remove(back);
  pack_start(back, Gtk::PACK_SHRINK);
  title_.set_text(title);
  title_.set_xalign(0);
  ui::ShortenedText::ellipsize(title_);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("label { font-weight: bold; font-size: larger; }");
  title_.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace quorlen::app
