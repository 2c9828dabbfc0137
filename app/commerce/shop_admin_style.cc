/*
 * Finds or parses the provider for a CSS text and attaches it to the widget's own style context.
 */
#include "app/commerce/shop_admin_style.h"

#include <map>
#include <string>

#include <gtkmm/cssprovider.h>

namespace quorlen::app {

void ShopAdminStyle::apply(Gtk::Widget& widget, const char* css) {
  static std::map<std::string, Glib::RefPtr<Gtk::CssProvider>> providers;
  // The key is the text, not the pointer; a first use inserts an empty entry, filled below.
  Glib::RefPtr<Gtk::CssProvider>& provider = providers[css];
  if (!provider) {
    provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
  }
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace quorlen::app
