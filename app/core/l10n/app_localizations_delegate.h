#pragma once

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"

namespace quorlen::app {

// How the root view obtains the set of a locale (AppLocalizations::delegate).
class AppLocalizationsDelegate {
 public:
  constexpr AppLocalizationsDelegate() = default;

  // True when the language code is "en", "es", "fr" or "pt".
  bool isSupported(const Locale& locale) const;
  // Synchronous: the sets need no loading. Throws as lookupAppLocalizations
  // does for an unsupported locale.
  const AppLocalizations& load(const Locale& locale) const;
  // The sets never change, so a new delegate never reloads them.
  bool shouldReload(const AppLocalizationsDelegate& old) const;
};

}  // namespace quorlen::app
