/*
 * Ties the "es" code to the Spanish column of the table.
 */
#include "app/core/l10n/app_localizations_es.h"

namespace quorlen::app {

AppLocalizationsEs::AppLocalizationsEs() : AppLocalizations("es", Language::Es) {}

}  // namespace quorlen::app
