/*
 * Drives the tenant switcher sheet from the header button to the tenant key in use. The fixture
 * first puts known tenant keys into the shared AppSettings; pressing a row then leads to a
 * discovery request, a reload of the console and a snack bar. The tests compare the sheet's marked
 * row, the key held by AuthService, its copy in PreferencesStore and the requests the backend
 * recorded.
 */
#include "app/console/tenant_switcher.h"

#include <string>

#include <gtest/gtest.h>

#include "app/console/management_desktop_header.h"
#include "app/core/app_settings.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/auth_service.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/overlays/overlay_host.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/console/console_fixture.h"

namespace quorlen::app {
namespace {

using test::Reply;

class TenantSwitcherTest : public ConsoleTest {
 protected:
  // The last of these keys belongs to row 3 of the sheet, which is why the tests press or expect
  // row 3 for kChefKey.
  TenantSwitcherTest() {
    AppSettings settings;
    settings.demoTrainingTenantKey = kAcmeKey;
    settings.demoAlternativeTenantKey = "DEMO_NOT_THERE";
    settings.demoStoreTenantKey = kChefKey;
    AppSettings::replace(settings);
  }
  // The replaced settings are shared by the whole process, so without this they would leak into
  // the tests that run next.
  ~TenantSwitcherTest() override { AppSettings::restoreDefaults(); }

  services::AuthService& auth() { return *sl().get<services::AuthService>(); }

  // Needs a screen whose header shows the switch button. Inside a tenant the header offers the
  // exit instead, so the first test calls TenantSwitcher::show directly there.
  TenantSwitcher& openSheet(ManagementScreen& screen) {
    screen.header()->switchTenantButton()->clicked();
    TenantSwitcher* sheet = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
      auto* host = ui::OverlayHost::of(screen);
      sheet = host ? dynamic_cast<TenantSwitcher*>(host->topContent()) : nullptr;
      return sheet != nullptr;
    }));
    return *sheet;
  }
  void choose(TenantSwitcher& sheet, int row) { dynamic_cast<Gtk::Button&>(sheet.row(row)).clicked(); }
};

TEST_F(TenantSwitcherTest, TheCheckSitsOnTheTenantInUseOnly) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  EXPECT_EQ(openSheet(screen).selectedRow(), 0);
  ui::OverlayHost::of(screen)->dismissTop();
  // The sheet does not have to be gone as soon as dismissTop returns. Without the wait, the next
  // look at topContent could find the old sheet and read its row.
  ASSERT_TRUE(test::pumpUntil([&] { return ui::OverlayHost::of(screen)->modalCount() == 0; }));

  switchTenant(kChefKey);
  ASSERT_TRUE(settle(screen, 1));
  ASSERT_TRUE(test::pumpUntil([&] { return screen.header()->exitSimulationButton() != nullptr; }));
  // Inside a tenant the header offers the way out; the sheet still marks the tenant in use.
  async::LifetimeToken token;
  TenantSwitcher::show(screen, token.weak());
  TenantSwitcher* sheet = nullptr;
  ASSERT_TRUE(test::pumpUntil([&] {
    sheet = dynamic_cast<TenantSwitcher*>(ui::OverlayHost::of(screen)->topContent());
    return sheet != nullptr;
  }));
  EXPECT_EQ(sheet->selectedRow(), 3);
  ui::OverlayHost::of(screen)->dismissTop();
  ASSERT_TRUE(test::pumpUntil([&] { return ui::OverlayHost::of(screen)->modalCount() == 0; }));

  // A company reached through the operators' dashboard is none of the four.
  AppSettings settings = AppSettings::current();
  // The key in use is still kChefKey, but now no row carries it, so the marked row goes from 3 to
  // -1.
  settings.demoStoreTenantKey = "MINT_STORE_ID";
  AppSettings::replace(settings);
  TenantSwitcher::show(screen, token.weak());
  ASSERT_TRUE(test::pumpUntil([&] {
    sheet = dynamic_cast<TenantSwitcher*>(ui::OverlayHost::of(screen)->topContent());
    return sheet != nullptr;
  }));
  EXPECT_EQ(sheet->selectedRow(), -1);
  // Dismissing changes nothing: no discovery and no reload. The shown tabs'
  // own reads may still be arriving, so only the shell's requests count.
  const size_t discoveries = requestsTo("GET", "/auth/discover");
  const size_t fullLoads = requestsTo("GET", "/auth/company/users");
  const int loads = loadsEnded;
  ui::OverlayHost::of(screen)->dismissTop();
  ASSERT_TRUE(test::pumpUntil([&] { return ui::OverlayHost::of(screen)->modalCount() == 0; }));
  backend.roundTrip();
  EXPECT_EQ(requestsTo("GET", "/auth/discover"), discoveries);
  EXPECT_EQ(requestsTo("GET", "/auth/company/users"), fullLoads);
  EXPECT_FALSE(provider().isLoading());
  EXPECT_EQ(loadsEnded, loads);
  EXPECT_EQ(auth().currentApiKey(), kChefKey);
}

TEST_F(TenantSwitcherTest, ARowSwitchesDiscoversReloadsAndSaysSoInItsColour) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  choose(openSheet(screen), 3);
  ASSERT_TRUE(snackShows("Vertical alterada para: E-commerce (Velloro)"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::Color(0xFFFFD700));
  EXPECT_EQ(auth().currentApiKey(), kChefKey);
  EXPECT_EQ(sl().get<storage::PreferencesStore>()->getString("api_key"), kChefKey);
  // Each discovery overwrites the one before, leaving the header of the latest; an earlier one may
  // carry the former key. If there was none, the optional stays empty and the comparison fails.
  std::optional<std::string> lastKey;
  for (const auto& request : backend.requests()) {
    if (request.path == "/auth/discover") lastKey = request.header("x-api-key");
  }
  EXPECT_EQ(lastKey, kChefKey);
  ASSERT_TRUE(settle(screen, 2));
  // The shop tenant's company view starts on its first tab.
  EXPECT_EQ(screen.selectedDesktopTabKey(), "tabSkillGap");
  EXPECT_EQ(screen.header()->badgeText(), "Modo Simulação: Chef Club");
}

TEST_F(TenantSwitcherTest, AFailedDiscoveryIsReportedAndTheFormerKeyStays) {
  signIn(kOperator);
  ManagementScreen& screen = open();
  const std::string before = auth().currentApiKey();
  // Set only once the console is open, so that signing in and opening do not run into the failure.
  backend.on("GET", "/auth/discover", Reply::json(503, nlohmann::ordered_json::object()));
  choose(openSheet(screen), 1);
  // Each attempt logs its line and then waits on the fake clock, for which the test moves 1, 2 and
  // 3 seconds, 6 in all. The line must be seen before the clock moves, or the step could come
  // before the wait it is meant to end.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::string busy = "⏳ Backend DB initializing (Attempt " + std::to_string(attempt) + "/3)...";
    ASSERT_TRUE(test::pumpUntil([&] { return logs.joined().find(busy) != std::string::npos; }));
    clock.advance(std::chrono::seconds(attempt));
  }
  ASSERT_TRUE(snackShows("Falha ao alterar a vertical para: B2B (Trelm Training Master)"));
  EXPECT_EQ(shell->messenger().currentBackground(), ui::colors::red);
  // Nothing may wait behind the failure, neither a success text nor a second error.
  EXPECT_EQ(shell->messenger().queueLength(), 0u);
  // A switch that stored the new key early and did not take it back would show up here or in the
  // preferences.
  EXPECT_EQ(auth().currentApiKey(), before);
  EXPECT_EQ(sl().get<storage::PreferencesStore>()->getString("api_key"), before);
  EXPECT_EQ(logs.joined().find("Vertical alterada para"), std::string::npos);
  // The console still reloads.
  ASSERT_TRUE(settle(screen, 2));
}

}  // namespace
}  // namespace quorlen::app
