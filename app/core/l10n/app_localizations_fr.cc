/*
 * Ties the "fr" code to the French column of the table.
 */
#include "app/core/l10n/app_localizations_fr.h"

namespace quorlen::app {

AppLocalizationsFr::AppLocalizationsFr() : AppLocalizations("fr", Language::Fr) {}

}  // namespace quorlen::app
