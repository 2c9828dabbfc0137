/*
 * Picks the texts for a console widget and turns a tab key into a label in those texts. Neither
 * helper keeps a language between calls: a caller gets the texts from of and passes them to
 * tabLabel, so a widget under another localization gets its own language.
 */
#include "app/console/console_language.h"

#include <map>

namespace quorlen::app {

const AppLocalizations& ConsoleLanguage::of(const Gtk::Widget& widget) {
  if (const AppLocalizations* texts = AppLocalizations::of(widget)) return *texts;
  return lookupAppLocalizations(Locale("pt"));
}

std::string ConsoleLanguage::tabLabel(const AppLocalizations& texts, const std::string& key) {
  using Getter = const char* (AppLocalizations::*)() const;
  // The map holds getters, not texts: it is built once, on the first call, while the language
  // comes from the argument of each call.
  static const std::map<std::string, Getter> labels = {
      {"tabSkillGap", &AppLocalizations::consoleTabSkillGap},
      {"tabEmployees", &AppLocalizations::consoleTabEmployees},
      {"tabFactory", &AppLocalizations::consoleTabFactory},
      {"tabCurator", &AppLocalizations::consoleTabCurator},
      {"tabContent", &AppLocalizations::consoleTabContent},
      {"tabTracks", &AppLocalizations::consoleTabTracks},
      {"tabOjt", &AppLocalizations::consoleTabOjt},
      {"tabModeration", &AppLocalizations::consoleTabModeration},
      {"tabUgcModeration", &AppLocalizations::consoleTabUgcModeration},
      {"tabRewards", &AppLocalizations::consoleTabRewards},
      {"tabNudges", &AppLocalizations::consoleTabNudges},
      {"tabCompliance", &AppLocalizations::consoleTabCompliance},
      {"tabSales", &AppLocalizations::consoleTabSales},
      {"tabCatalog", &AppLocalizations::consoleTabCatalog},
      {"tabBilling", &AppLocalizations::consoleTabBilling},
      {"tabSecurity", &AppLocalizations::consoleTabSecurity},
  };
  // The same in every language.
  if (key == "tabObservability") return "Saúde & Telemetria";
  if (key == "tabCompanies") return "Empresas & Limites";
  if (key == "tabBranding") return "BRANDING";
  auto found = labels.find(key);
  // The stored getter is called on the caller's texts, so "tabSales" yields
  // texts.consoleTabSales().
  return found == labels.end() ? std::string() : (texts.*(found->second))();
}

}  // namespace quorlen::app
