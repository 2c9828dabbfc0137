/*
 * Ties the "en" code to the English column of the table.
 */
#include "app/core/l10n/app_localizations_en.h"

namespace quorlen::app {

AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations("en", Language::En) {}

}  // namespace quorlen::app
