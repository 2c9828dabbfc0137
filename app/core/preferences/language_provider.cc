/*
 * Chooses the app's language when built, from the signed-in user's preference, then the stored
 * code, then Portuguese, and handles later changes. Each public change hands a private coroutine
 * to a detached task and waits on a shared ResultSlot, so losing the caller does not stop the
 * work. Those coroutines may outlive the provider too, so they check a lifetime token after a wait
 * before using members again. Trouble with the session hub is logged and leaves the language
 * already chosen.
 */
#include "app/core/preferences/language_provider.h"

#include <any>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <glib.h>

#include "app/core/services/auth_service.h"
#include "platform/log/log.h"
#include "platform/ui/navigation/result_slot.h"

namespace quorlen::app {
namespace {

// Built on first use. The one-argument constructor copies it, so a later setDefaultAuthLookup
// affects just the providers built afterwards.
LanguageProvider::AuthLookup& defaultLookup() {
  static LanguageProvider::AuthLookup lookup;
  return lookup;
}

// Rethrows the exception to get at its text; `error` must not be null.
void logFailure(std::string_view prefix, std::exception_ptr error) {
  std::string text = "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  log::error(std::string(prefix) + text);
}

// Runs to the end whoever waits for it, then lets the waiter (if still
// there) go on.
async::Task<void> completeWhenDone(async::Task<void> work, std::shared_ptr<ui::ResultSlot> done) {
  // The task is detached, so no one could catch an exception from it. Ending it here also ensures
  // that the slot is completed after a failure; otherwise the waiter would hang. The caller's wait
  // therefore ends normally even when storing failed.
  try {
    co_await work;
  } catch (...) {
    logFailure("LanguageProvider: ", std::current_exception());
  }
  done->complete(std::any());
}

async::Task<void> waitFor(std::shared_ptr<ui::ResultSlot> done) { co_await ui::ResultSlot::Awaiter(std::move(done)); }

// The change runs as a task of its own, not inside the caller's: destroying
// the caller only stops the waiting.
async::Task<void> runOnItsOwn(async::Task<void> work) {
  // Not a coroutine itself: the work is detached as soon as this is called, not when the returned
  // task is awaited. Both sides share the slot, so either may finish first.
  auto done = std::make_shared<ui::ResultSlot>();
  async::detach(completeWhenDone(std::move(work), done));
  return waitFor(std::move(done));
}

}  // namespace

void LanguageProvider::setDefaultAuthLookup(AuthLookup lookup) { defaultLookup() = std::move(lookup); }

LanguageProvider::LanguageProvider(storage::PreferencesStore& preferences)
    : LanguageProvider(preferences, defaultLookup()) {}

LanguageProvider::LanguageProvider(storage::PreferencesStore& preferences, AuthLookup auth)
    : preferences_(preferences), auth_(std::move(auth)) {
  loadLanguage();
}

Locale LanguageProvider::localeFromCode(std::string_view code) {
  // The match is exact: "EN" or "en-US" gives Portuguese.
  if (code == "en" || code == "es" || code == "fr") return Locale(std::string(code));
  return Locale("pt");
}

services::AuthService* LanguageProvider::hub() const { return auth_ ? &auth_() : nullptr; }

void LanguageProvider::loadLanguage() {
  std::optional<std::string> code;
  try {
    services::AuthService* auth = hub();
    // currentUser() is dereferenced just after isAuthenticated() has said yes. If the hub throws,
    // `code` stays unset and the stored code is tried next.
    if (auth && auth->isAuthenticated()) code = auth->currentUser()->preferredLanguage();
  } catch (...) {
    logFailure("LanguageProvider: Error fetching preferredLanguage from auth: ", std::current_exception());
  }
  // An empty preference counts as none: a user with "" and a stored "fr" gets French.
  if (!code || code->empty()) code = preferences_.getString(kLanguageKey);
  locale_ = code ? localeFromCode(*code) : Locale("pt");
  notifyListeners();
}

async::Task<void> LanguageProvider::setLanguage(std::string languageCode) {
  // Checked before the work is created, so a rejected code changes nothing. A code containing a
  // zero byte fails as well.
  if (!g_utf8_validate(languageCode.data(), static_cast<gssize>(languageCode.size()), nullptr)) {
    throw std::invalid_argument("the language code is not valid UTF-8");
  }
  async::Task<void> work = applyLanguage(std::move(languageCode));
  async::Task<void> waiting = runOnItsOwn(std::move(work));
  co_await waiting;
}

async::Task<void> LanguageProvider::syncWithAuthenticatedUser() {
  async::Task<void> work = adoptUserLanguage();
  async::Task<void> waiting = runOnItsOwn(std::move(work));
  co_await waiting;
}

async::Task<void> LanguageProvider::applyLanguage(std::string languageCode) {
  // Taken before the first wait, while the provider is certain to exist.
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  locale_ = localeFromCode(languageCode);
  std::string key = kLanguageKey;
  // A copy, because languageCode is needed again for the profile update.
  std::string stored = languageCode;
  co_await preferences_.setString(std::move(key), std::move(stored));
  // The provider may have been destroyed during the wait; hub() below would then read a dead
  // object.
  if (!alive.alive()) co_return;

  try {
    services::AuthService* auth = hub();
    if (auth && auth->isAuthenticated()) {
      services::AuthService::ProfileUpdate update;
      update.preferredLanguage = languageCode;
      // A failed request comes back as an error text; the choice stands anyway.
      co_await auth->updateProfile(std::move(update));
    }
  } catch (...) {
    logFailure("LanguageProvider: Error syncing preferredLanguage to backend: ", std::current_exception());
  }
  if (!alive.alive()) co_return;
  notifyListeners();
}

async::Task<void> LanguageProvider::adoptUserLanguage() {
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  try {
    services::AuthService* auth = hub();
    if (!auth || !auth->isAuthenticated()) co_return;
    std::string code = auth->currentUser()->preferredLanguage();
    // An empty preference, or the language already shown, leaves the store untouched and listeners
    // unnotified.
    if (code.empty() || code == locale_.languageCode()) co_return;
    locale_ = localeFromCode(code);
    std::string key = kLanguageKey;
    co_await preferences_.setString(std::move(key), std::move(code));
    if (!alive.alive()) co_return;
    notifyListeners();
  } catch (...) {
    logFailure("LanguageProvider: Error syncing language with authenticated user: ", std::current_exception());
  }
}

}  // namespace quorlen::app
