#pragma once

#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/theme/theme_controller.h"

namespace quorlen::app {

// The user's choice of a dark or light look, kept under "app_theme_mode".
// Dark unless "light" is stored.
class ThemeProvider : public ui::ChangeNotifier {
 public:
  static constexpr const char* kThemeKey = "app_theme_mode";

  explicit ThemeProvider(storage::PreferencesStore& preferences);

  // Dark or Light, never System.
  ui::ThemeMode themeMode() const { return themeMode_; }
  bool isDarkMode() const { return themeMode_ == ui::ThemeMode::Dark; }

  // Switches at once; listeners hear of it once the choice is stored.
  async::Task<void> toggleTheme();

 private:
  void loadTheme();

  storage::PreferencesStore& preferences_;
  ui::ThemeMode themeMode_ = ui::ThemeMode::Dark;
  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
