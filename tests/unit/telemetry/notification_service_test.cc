#include "app/core/notifications/notification_service.h"

#include <gtest/gtest.h>

#include "platform/services/fake_desktop_notifier.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// Runs without any session bus or notification daemon: initialising must
// neither wait for one nor show anything of its own.
TEST(NotificationService, InitializeSetsUpTheDefaultActionAndShowsNothing) {
  services::FakeDesktopNotifier notifier;
  NotificationService service(notifier);
  test::LogCapture logs;

  auto initializing = service.initialize();
  EXPECT_TRUE(initializing.done());
  EXPECT_NO_THROW(initializing.result());
  ASSERT_TRUE(notifier.settings());
  EXPECT_EQ(notifier.settings()->defaultActionName, "Open notification");
  EXPECT_EQ(notifier.settings()->icon, "");  // the desktop's default icon
  EXPECT_FALSE(notifier.settings()->suppressSound);

  // A retry from the connection-error page initialises again; the notifier
  // keeps its first set-up.
  auto again = service.initialize();
  EXPECT_TRUE(again.done());
  EXPECT_EQ(notifier.initializeCalls(), 2);
  auto pushing = service.registerForPush();
  EXPECT_TRUE(pushing.done());

  test::pumpPending();
  EXPECT_TRUE(notifier.shown().empty());
  EXPECT_TRUE(logs.lines().empty()) << logs.joined();
  EXPECT_EQ(&service.notifier(), &notifier);
}

}  // namespace
}  // namespace quorlen::app
