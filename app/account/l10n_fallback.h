#pragma once

#include <string>

#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The sign-in page's own texts. No localizations above the page gives
// Portuguese, the language the page was first written in.
class L10nFallback {
 public:
  explicit L10nFallback(const AppLocalizations* l10n);

  std::string welcomeTitle() const;
  std::string loginSub() const;
  std::string emailLabel() const;
  std::string passwordLabel() const;
  std::string loginBtn() const;
  std::string ssoBtn() const;
  std::string offlineLibrary() const;
  std::string noAccountYet() const;
  std::string registerBtn() const;
  std::string selectLanguage() const;
  // Spoken name of the back arrow, which shows no text.
  std::string back() const;
  std::string emailEmptyErr() const;
  std::string loginRateLimitErr() const;
  std::string loginFailErr() const;
  std::string connErr() const;
  std::string corporateEmailErr() const;
  std::string ssoDisabledErr() const;
  std::string ssoErr(const std::string& description) const;

  // Of one text in the four languages, the one in the page's language.
  std::string pick(const char* pt, const char* en, const char* es, const char* fr) const;

 private:
  AppLocalizations::Language language_;
};

}  // namespace quorlen::app
