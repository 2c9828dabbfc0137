#pragma once

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The Spanish texts.
class AppLocalizationsEs final : public AppLocalizations {
 public:
  AppLocalizationsEs();
};

}  // namespace quorlen::app
