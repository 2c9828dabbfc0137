/*
 * Shows a centred, wrapping message in place of a home page, first in Portuguese, then in the
 * app's language each time the page is mapped.
 */
#include "app/shell/missing_home_page.h"

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

MissingHomePage::MissingHomePage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("MissingHomePage");
  message_.set_use_markup(false);
  message_.set_line_wrap(true);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_valign(Gtk::ALIGN_CENTER);
  message_.set_vexpand(true);
  message_.set_margin_start(24);
  message_.set_margin_end(24);
  message_.set_text(lookupAppLocalizations(Locale("pt")).homeLibraryMissing());
  pack_start(message_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // The language is known once the page is under the root.
  signal_map().connect([this] {
    // Without localizations above the page, the Portuguese text stays.
    const auto* l10n = AppLocalizations::of(*this);
    if (l10n) message_.set_text(l10n->homeLibraryMissing());
  });
}

}  // namespace quorlen::app
