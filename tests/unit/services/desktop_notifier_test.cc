#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <giomm.h>

#include "platform/services/fake_desktop_notifier.h"
#include "platform/services/gio_desktop_notifier.h"
#include "tests/support/test_support.h"
#include "tests/unit/services/glib_log_watch.h"
#include "tests/unit/services/private_session_bus.h"

namespace quorlen::services {
namespace {

using ::testing::IsEmpty;

std::string applicationId(const char* what) { return std::string("com.quorlen.test.") + what; }

TEST(GioDesktopNotifier, WithoutASessionBusDropsTheNotificationQuietly) {
  // Before anything in this process touches D-Bus.
  if (test::PrivateSessionBus::started()) GTEST_SKIP() << "this process already has a session bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorlen-no-bus", 1);
  Gio::init();
  test::GlibLogWatch glibLog;
  test::LogCapture logs;

  auto app = Gio::Application::create(applicationId("nobus"), Gio::APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(app->register_application());
  ASSERT_FALSE(app->get_dbus_connection());  // registered, but only locally

  GioDesktopNotifier notifier(app);
  notifier.show("download", "Download concluído", "O arquivo relatório.pdf está pronto.");
  notifier.show("", "\xff\xfe", "");
  test::pumpFor(std::chrono::milliseconds(20));

  EXPECT_TRUE(logs.contains("not on a session bus")) << logs.joined();
  EXPECT_THAT(glibLog.problems(), IsEmpty());
}

TEST(GioDesktopNotifier, UnregisteredApplicationIsNotAskedForItsBus) {
  Gio::init();
  test::GlibLogWatch glibLog;
  test::LogCapture logs;
  auto app = Gio::Application::create(applicationId("unregistered"), Gio::APPLICATION_NON_UNIQUE);
  GioDesktopNotifier notifier(app);
  notifier.show("x", "Título", "Corpo");
  EXPECT_TRUE(logs.contains("not on a session bus"));
  EXPECT_THAT(glibLog.problems(), IsEmpty());
}

TEST(GioDesktopNotifier, SessionBusWithoutNotificationServiceDropsQuietly) {
  if (!test::PrivateSessionBus::start()) GTEST_SKIP() << "dbus-daemon is not installed";
  Gio::init();
  test::GlibLogWatch glibLog;
  test::LogCapture logs;
  auto app = Gio::Application::create(applicationId("nodaemon"), Gio::APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(app->register_application());
  ASSERT_TRUE(app->get_dbus_connection());

  GioDesktopNotifier notifier(app);
  notifier.show("download", "Download concluído", "Pronto.");
  EXPECT_TRUE(test::pumpUntil([&] { return logs.contains("no notification service"); }));
  // GLib's own "unable to send notifications" warning would arrive after a
  // failed Notify call; give it the time it would need.
  test::pumpFor(std::chrono::milliseconds(100));
  EXPECT_THAT(glibLog.problems(), IsEmpty());
}

TEST(GioDesktopNotifier, DestroyedWhileAskingTheBus) {
  if (!test::PrivateSessionBus::start()) GTEST_SKIP() << "dbus-daemon is not installed";
  Gio::init();
  test::GlibLogWatch glibLog;
  test::LogCapture logs;
  auto app = Gio::Application::create(applicationId("destroyed"), Gio::APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(app->register_application());
  {
    GioDesktopNotifier notifier(app);
    notifier.show("a", "Título", "Corpo");
  }
  test::pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(logs.contains("Desktop notification"));
  EXPECT_THAT(glibLog.problems(), IsEmpty());
}

TEST(FakeDesktopNotifier, RecordsNotifications) {
  FakeDesktopNotifier fake;
  DesktopNotifier& notifier = fake;
  notifier.show("1", "Título", "Corpo");
  ASSERT_EQ(fake.shown().size(), 1u);
  EXPECT_EQ(fake.shown()[0].id, "1");
  EXPECT_EQ(fake.shown()[0].title, "Título");
  EXPECT_EQ(fake.shown()[0].body, "Corpo");
}

}  // namespace
}  // namespace quorlen::services
