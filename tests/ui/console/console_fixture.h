#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/console/management_provider.h"
#include "app/console/management_screen.h"
#include "platform/services/fake_file_chooser.h"
#include "platform/ui/messenger/messenger.h"
#include "platform/ui/state/listener_handle.h"
#include "platform/ui/theme/colors.h"
#include "tests/ui/account/dashboard_fixture.h"

namespace quorlen::app {

// The console on a page of its own above a home page, in an 800×600 window,
// over the dashboard fixture's locator and state scope with the console
// state added. Every read of a full load answers an empty 200 unless a test
// says otherwise, so the console settles on its tabs.
class ConsoleTest : public DashboardTest {
 protected:
  static constexpr const char* kManager = "carla@acme.demo";
  static constexpr const char* kOperator = "admin@quorlen.demo";
  static constexpr const char* kAcmeKey = "DEMO_B2B_ACME_KEY";
  static constexpr const char* kChefKey = "DEMO_NICHE_CHEF_KEY";

  ConsoleTest();
  ~ConsoleTest() override;

  ManagementProvider& provider();
  // Pushes the console and waits until its first full load has ended.
  ManagementScreen& open(std::optional<std::string> initialTab = std::nullopt);
  // Waits until `count` full loads have ended since the console opened and
  // a page other than the loading page shows.
  bool settle(ManagementScreen& screen, int loads = 1);
  // Sets the window's width and waits until the console has laid itself
  // out for it.
  bool resize(ManagementScreen& screen, int width);
  bool snackShows(const std::string& text);
  void switchTenant(const std::string& apiKey);
  size_t requestsTo(const std::string& method, const std::string& path) const;

  std::shared_ptr<services::FakeFileChooser> chooser = std::make_shared<services::FakeFileChooser>();
  // Full loads ended since the console opened.
  int loadsEnded = 0;

 private:
  ui::ListenerHandle watching_;
  bool wasLoading_ = false;
};

}  // namespace quorlen::app
