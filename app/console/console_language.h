#pragma once

#include <string>

#include <gtkmm/widget.h>

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The console's texts are chosen where they are shown, by the language of
// the localization above the widget; without one the console speaks
// Portuguese.
class ConsoleLanguage {
 public:
  static const AppLocalizations& of(const Gtk::Widget& widget);
  // A tab's label ("" for keys without one, "tabCommerce" included).
  static std::string tabLabel(const AppLocalizations& texts, const std::string& key);
};

}  // namespace quorlen::app
