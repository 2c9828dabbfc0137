/*
 * Checks how ThemeProvider reads the stored theme choice and writes it back. The fixture gives
 * each test its own preferences file in a temporary directory, and a provider built on that store
 * takes its mode from the stored value. Results are checked through the provider itself and
 * through a second store opened on the same path.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/preferences/theme_provider.h"
#include "platform/storage/preferences_store.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

using ui::ThemeMode;

class ThemeProviderTest : public ::testing::Test {
 protected:
  ThemeProviderTest() : preferences(storage::PreferencesStore::open(dir.path() / "preferences.json")) {}

  // What a restart would read.
  std::optional<std::string> storedOnDisk() const {
    // Opens a second store on the same path, so the answer comes from the file and not from what
    // the preferences member holds in memory.
    return storage::PreferencesStore::open(preferences->path())->getString(ThemeProvider::kThemeKey);
  }

  // Declared before preferences because the constructor opens the store on a path inside it.
  test::TempDir dir;
  std::unique_ptr<storage::PreferencesStore> preferences;
};

TEST_F(ThemeProviderTest, LightOnlyWhenExactlyLightIsStored) {
  struct Case {
    std::optional<std::string> stored;
    ThemeMode expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, ThemeMode::Dark}, {"light", ThemeMode::Light}, {"dark", ThemeMode::Dark},
      {"Light", ThemeMode::Dark},      {" light", ThemeMode::Dark}, {"", ThemeMode::Dark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    if (c.stored) {
      test::await(preferences->setString(ThemeProvider::kThemeKey, *c.stored));
    } else {
      // The cases share one store, so an absent value needs a real removal.
      test::await(preferences->remove(ThemeProvider::kThemeKey));
    }
    ThemeProvider theme(*preferences);
    EXPECT_EQ(theme.themeMode(), c.expected);
    EXPECT_EQ(theme.isDarkMode(), c.expected == ThemeMode::Dark);
  }
  // A value of another type is no choice at all.
  test::await(preferences->setBool(ThemeProvider::kThemeKey, true));
  EXPECT_EQ(ThemeProvider(*preferences).themeMode(), ThemeMode::Dark);
}

TEST_F(ThemeProviderTest, ToggleSwitchesAtOnceAndNotifiesOnceTheChoiceIsStored) {
  ThemeProvider theme(*preferences);
  std::vector<std::pair<ThemeMode, std::optional<std::string>>> heard;
  // Mode and file content are recorded together: a notification sent before the write finished
  // would be paired with the old text.
  auto listening = theme.addListener([&] { heard.emplace_back(theme.themeMode(), storedOnDisk()); });

  auto toLight = theme.toggleTheme();
  EXPECT_EQ(theme.themeMode(), ThemeMode::Light);
  EXPECT_TRUE(heard.empty());
  test::await(toLight);
  auto toDark = theme.toggleTheme();
  test::await(toDark);

  using Heard = std::vector<std::pair<ThemeMode, std::optional<std::string>>>;
  EXPECT_EQ(heard, (Heard{{ThemeMode::Light, "light"}, {ThemeMode::Dark, "dark"}}));
  // With nothing stored the provider starts dark, so this third toggle ends on light.
  test::await(theme.toggleTheme());
  EXPECT_EQ(ThemeProvider(*storage::PreferencesStore::open(preferences->path())).themeMode(), ThemeMode::Light);
}

}  // namespace
}  // namespace quorlen::app
