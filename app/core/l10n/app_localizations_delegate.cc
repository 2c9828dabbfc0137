/*
 * Lets callers test a locale against supportedLocales() before load() fetches its set from
 * lookupAppLocalizations().
 */
#include "app/core/l10n/app_localizations_delegate.h"

#include <algorithm>

namespace quorlen::app {

// Compares language codes alone, so pt_BR passes although the list holds only pt.
bool AppLocalizationsDelegate::isSupported(const Locale& locale) const {
  const auto& supported = AppLocalizations::supportedLocales();
  return std::any_of(supported.begin(), supported.end(),
                     [&](const Locale& l) { return l.languageCode() == locale.languageCode(); });
}

const AppLocalizations& AppLocalizationsDelegate::load(const Locale& locale) const {
  return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate&) const { return false; }

}  // namespace quorlen::app
