/*
 * Ties the "pt" code to the Portuguese column of the table.
 */
#include "app/core/l10n/app_localizations_pt.h"

namespace quorlen::app {

AppLocalizationsPt::AppLocalizationsPt() : AppLocalizations("pt", Language::Pt) {}

}  // namespace quorlen::app
