#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/shell/home_choice.h"
#include "app/shell/tamsy_app.h"
#include "platform/async/fake_clock.h"
#include "platform/media/media_player_factory.h"
#include "platform/services/fake_desktop_notifier.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/storage/preferences_store.h"
#include "platform/ui/theme/color.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {

// The root view in a shown window, over a service locator filled against
// the test backend (demo tenants and accounts), with an in-memory secure
// store and a fake clock for the discovery waits and limits.
class RootViewTest : public ::testing::Test {
 protected:
  static constexpr const char* kB2bKey = "DEMO_B2B_ACME_KEY";
  static constexpr const char* kPassword = "demo1234";

  RootViewTest();
  ~RootViewTest() override;

  // A new locator over new stores (the backend stays), as on another device.
  void resetLocator();
  // Runs the root view with the start-up tasks, as main does.
  void start(StartQuery query = {});
  void stop();

  storage::PreferencesStore& preferences();
  bool waitForPhase(TamsyApp::Phase phase, std::chrono::milliseconds timeout = test::kPatience);
  // Whether `text` was logged since the last mark().
  bool loggedSinceMark(const std::string& text) const;
  size_t countLogged(const std::string& text) const;
  void mark() { mark_ = logs.lines().size(); }
  // Answers three discoveries with 503, advancing the fake clock through
  // the wait after each.
  void answerThreeBusyDiscoveries();
  // The class name of the screen on the themed application's home page
  // (behind the session router when it routes), or "".
  std::string homeScreenName() const;
  Gtk::Widget* homeScreen() const;

  // When set before resetLocator(), the players of the pages.
  std::shared_ptr<media::MediaPlayerFactory> playerFactory;
  test::LogCapture logs;
  test::TestBackend backend;
  async::FakeClock clock;
  std::vector<std::string> titles;
  Gtk::Window window;
  std::unique_ptr<TamsyApp> app;

 private:
  std::unique_ptr<test::TempDir> dir_;
  std::shared_ptr<storage::MemorySecureStore> secure_;
  std::shared_ptr<services::FakeDesktopNotifier> notifier_;
  size_t mark_ = 0;
};

// The colour GTK computed for a widget's background.
ui::Color computedBackground(Gtk::Widget& widget);

}  // namespace quorlen::app
