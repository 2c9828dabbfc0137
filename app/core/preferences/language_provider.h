#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/core/l10n/locale.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/change_notifier.h"

namespace quorlen::services {
class AuthService;
}

namespace quorlen::app {

// The language the app shows: "en", "es", "fr" or "pt" (the default), kept
// under "app_language_code" and following the signed-in user's preferred
// language. The stored code is the one chosen or received, unchanged, even
// when it maps to Portuguese.
class LanguageProvider : public ui::ChangeNotifier {
 public:
  static constexpr const char* kLanguageKey = "app_language_code";

  // Reaches the session hub; may throw when the hub cannot be reached. An
  // empty lookup means there is no hub, so nobody is ever signed in.
  using AuthLookup = std::function<services::AuthService&()>;

  // The lookup of providers built without one (set once at start-up, before
  // the first provider is built).
  static void setDefaultAuthLookup(AuthLookup lookup);

  explicit LanguageProvider(storage::PreferencesStore& preferences);
  LanguageProvider(storage::PreferencesStore& preferences, AuthLookup auth);

  // Language code only; "pt" until loaded.
  const Locale& locale() const { return locale_; }

  // "en", "es" and "fr" give their language; any other code Portuguese.
  static Locale localeFromCode(std::string_view code);

  // Both changes below run on their own: the returned task only waits for
  // them. A caller that goes away meanwhile (a page closed by the very change
  // it asked for) neither stops the change nor keeps it from being announced.

  // Applies the code at once, stores it, sends it as the signed-in user's
  // preferred language and then notifies, so the new texts show once both
  // are done. A failed profile update keeps the language. Throws
  // std::invalid_argument, changing nothing, for a code that is not UTF-8.
  async::Task<void> setLanguage(std::string languageCode);
  // Adopts the signed-in user's preferred language when it differs from the
  // current one. Never throws (failures are logged).
  async::Task<void> syncWithAuthenticatedUser();

 private:
  void loadLanguage();
  async::Task<void> applyLanguage(std::string languageCode);
  async::Task<void> adoptUserLanguage();
  // nullptr without a lookup; throws what the lookup throws.
  services::AuthService* hub() const;

  storage::PreferencesStore& preferences_;
  AuthLookup auth_;
  Locale locale_{"pt"};
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
