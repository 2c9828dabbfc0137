#pragma once

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The Portuguese texts.
class AppLocalizationsPt final : public AppLocalizations {
 public:
  AppLocalizationsPt();
};

}  // namespace quorlen::app
