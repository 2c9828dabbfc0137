#pragma once

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The French texts.
class AppLocalizationsFr final : public AppLocalizations {
 public:
  AppLocalizationsFr();
};

}  // namespace quorlen::app
