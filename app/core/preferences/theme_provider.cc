/*
 * Loads the stored look when built and flips it on request. toggleTheme changes the mode in
 * memory, stores it, then notifies if the provider still exists.
 */
#include "app/core/preferences/theme_provider.h"

#include <string>

namespace quorlen::app {

ThemeProvider::ThemeProvider(storage::PreferencesStore& preferences) : preferences_(preferences) { loadTheme(); }

void ThemeProvider::loadTheme() {
  themeMode_ = preferences_.getString(kThemeKey) == "light" ? ui::ThemeMode::Light : ui::ThemeMode::Dark;
  notifyListeners();
}

async::Task<void> ThemeProvider::toggleTheme() {
  themeMode_ = isDarkMode() ? ui::ThemeMode::Light : ui::ThemeMode::Dark;
  const async::LifetimeToken::Weak alive = lifetime_.weak();
  std::string key = kThemeKey;
  // Read after the flip, so it names the new mode: toggling from dark stores "light".
  std::string value = isDarkMode() ? "dark" : "light";
  co_await preferences_.setString(std::move(key), std::move(value));
  if (!alive.alive()) co_return;
  notifyListeners();
}

}  // namespace quorlen::app
