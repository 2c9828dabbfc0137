/*
 * Builds a page with an offline icon, an explanation and a retry button, all in the constructor.
 * The widgets are members, packed into one centred column; a click is passed on to the caller's
 * callback.
 */
#include "app/core/root/connection_error_page.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "platform/ui/theme/colors.h"

namespace quorlen::app {

ConnectionErrorPage::ConnectionErrorPage(std::function<void()> onRetry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      onRetry_(std::move(onRetry)),
      column_(Gtk::ORIENTATION_VERTICAL, 16),
      heading_("Erro de Ligação"),
      message_(
          "Não foi possível conectar ao servidor para carregar a configuração da empresa. O servidor pode estar a "
          "iniciar (Cold Start).") {
  get_style_context()->add_class("page");
  get_style_context()->add_class("connection-error");

  icon_.set_from_icon_name("network-offline-symbolic", Gtk::ICON_SIZE_DIALOG);
  // A pixel size takes precedence over the named icon size set above.
  icon_.set_pixel_size(80);
  auto amber = Gtk::CssProvider::create();
  amber->load_from_data("image { color: " + ui::colors::amber.css() + "; }");
  // Added to this icon's own style context, so other images keep their colour; the priority one
  // above the application's lets it win over the app's style sheet.
  icon_.get_style_context()->add_provider(amber, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  heading_.get_style_context()->add_class("headline-small");
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  // Caps the line length, so the long message wraps instead of widening the column.
  message_.set_max_width_chars(60);

  retryIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  retry_.set_label("Tentar Novamente");
  retry_.set_image(retryIcon_);
  // GTK may otherwise hide button images, depending on the desktop's settings.
  retry_.set_always_show_image(true);
  retry_.get_style_context()->add_class("filled");
  retry_.set_halign(Gtk::ALIGN_CENTER);
  retry_.signal_clicked().connect([this] {
    // Calling an empty std::function would throw, so a page without a callback ignores the click.
    if (onRetry_) onRetry_();
  });

  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);
  column_.set_margin_start(24);
  column_.set_margin_end(24);
  column_.pack_start(icon_, Gtk::PACK_SHRINK);
  column_.pack_start(heading_, Gtk::PACK_SHRINK);
  column_.pack_start(message_, Gtk::PACK_SHRINK);
  column_.pack_start(retry_, Gtk::PACK_SHRINK);
  pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace quorlen::app
