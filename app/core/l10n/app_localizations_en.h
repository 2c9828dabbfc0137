#pragma once

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The English texts.
class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn();
};

}  // namespace quorlen::app
