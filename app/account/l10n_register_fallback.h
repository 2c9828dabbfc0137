#pragma once

#include <string>

#include "app/account/l10n_fallback.h"
#include "app/core/l10n/app_localizations.h"

namespace quorlen::app {

// The registration page's own texts, by the sign-in page's rule: no
// localizations above the page gives Portuguese. The e-mail, password and
// button texts are the sign-in page's.
class L10nRegisterFallback {
 public:
  explicit L10nRegisterFallback(const AppLocalizations* l10n);

  std::string registerTitle() const;
  std::string registerSub() const;
  std::string fullNameLabel() const;
  std::string usernameLabel() const;
  std::string emailLabel() const { return login_.emailLabel(); }
  std::string passwordLabel() const { return login_.passwordLabel(); }
  // Shown in upper case.
  std::string registerBtn() const { return login_.registerBtn(); }
  std::string alreadyHaveAccount() const;
  std::string loginBtnLink() const;
  std::string fillAllFieldsErr() const;
  std::string accountCreatedSuccess() const;
  // Spoken name of the back arrow, which shows no text.
  std::string back() const { return login_.back(); }

 private:
  L10nFallback login_;
};

}  // namespace quorlen::app
