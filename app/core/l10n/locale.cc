/*
 * Stores a language with an optional country and joins the two with an underscore when written as
 * text.
 */
#include "app/core/l10n/locale.h"

namespace quorlen::app {

Locale::Locale(std::string languageCode, std::optional<std::string> countryCode)
    : languageCode_(std::move(languageCode)), countryCode_(std::move(countryCode)) {}

std::string Locale::toString() const { return countryCode_ ? languageCode_ + "_" + *countryCode_ : languageCode_; }

}  // namespace quorlen::app
