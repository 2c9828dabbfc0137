/*
 * Checks what GioDesktopNotifier sends over D-Bus by putting a fake notification daemon on the
 * session bus in the same process. The daemon takes the well-known name, records each Notify call
 * and answers with a running number as the id. The test needs the private bus running first and
 * the name owned before it shows anything. Both sides depend on the main loop, so the test pumps
 * until each call has arrived before it makes the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <giomm.h>

#include "platform/services/gio_desktop_notifier.h"
#include "tests/support/test_support.h"
#include "tests/unit/services/glib_log_watch.h"
#include "tests/unit/services/private_session_bus.h"

namespace quorlen::services {
namespace {

using ::testing::IsEmpty;

// GDBus checks an incoming call against these argument types before methodCall sees it, so they
// must agree with the format string unpacked there and with the single unsigned integer returned.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// Owns org.freedesktop.Notifications on the session bus and records every
// Notify call.
class FakeNotificationDaemon {
 public:
  // One Notify call, copied out of the message. The actions hold keys and labels in turn, and
  // suppressSound stays nullopt when the hint is absent or not a boolean.
  struct Received {
    guint replaces;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::optional<bool> suppressSound;
  };

  FakeNotificationDaemon() {
    // The application's own session connection: whichever bus the process
    // ended up on, daemon and application share it.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection_) return;
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeNotificationDaemon::methodCall, nullptr, nullptr, {}};
    // The connection keeps this as a bare pointer for methodCall, so the object must stay in place
    // until the destructor unregisters it.
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      node_->interfaces[0], &vtable, this, nullptr, nullptr);
    // The outcome arrives through the main loop, not from this call. Either callback ends the
    // pumping below: a name held by someone else sets lost_, and owned() then stays false.
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeNotificationDaemon*>(self)->owned_ = true;
        },
        +[](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeNotificationDaemon*>(self)->lost_ = true;
        },
        this, nullptr);
    test::pumpUntil([this] { return owned_ || lost_; });
  }
  ~FakeNotificationDaemon() {
    // A zero id or null pointer marks a step the constructor never reached, as when no bus was
    // available. The connection goes last because unregistering still uses it.
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    if (node_) g_dbus_node_info_unref(node_);
    if (connection_) g_object_unref(connection_);
  }

  bool owned() const { return owned_; }
  const std::vector<Received>& received() const { return received_; }

 private:
  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationDaemon*>(data);
    const gchar *app, *icon, *summary, *body;
    guint replaces;
    gint timeout;
    const gchar** actions = nullptr;
    GVariant* hints = nullptr;
    // The &s strings point into parameters and must not be freed. ^a&s allocates only the array,
    // so g_free is enough for it, while @a{sv} yields a new reference that needs the unref.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    Received r{replaces, icon, summary, body, {}, std::nullopt};
    for (auto** a = actions; a && *a; ++a) r.actions.emplace_back(*a);
    g_free(actions);
    gboolean suppress = FALSE;
    if (g_variant_lookup(hints, "suppress-sound", "b", &suppress)) r.suppressSound = suppress;
    g_variant_unref(hints);
    self->received_.push_back(std::move(r));
    // The id is the count after the push: the first call gets 1, the second 2. Zero is never
    // handed out, which matters because a replaces value of 0 means a new notification.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", guint(self->received_.size())));
    (void)method;
  }

  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  bool lost_ = false;
  std::vector<Received> received_;
};

TEST(GioDesktopNotifier, NotificationReachesTheDesktopDaemonWithItsDefaultAction) {
  if (!test::PrivateSessionBus::start()) GTEST_SKIP() << "dbus-daemon is not installed";
  test::GlibLogWatch glibLog;
  FakeNotificationDaemon daemon;
  ASSERT_TRUE(daemon.owned());

  auto app = Gio::Application::create("com.quorlen.test.notifier", Gio::APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(app->register_application());
  {
    GioDesktopNotifier notifier(app);
    // Shown before initialize, so there is no action name yet and the recorded actions must be
    // empty.
    notifier.show("early", "Antes", "Sem ação");
    ASSERT_TRUE(test::pumpUntil([&] { return daemon.received().size() == 1; }));

    DesktopNotifier::Settings settings;
    settings.defaultActionName = "Open notification";
    notifier.initialize(settings);
    DesktopNotifier::Settings later;
    later.defaultActionName = "Something else";
    later.suppressSound = true;
    notifier.initialize(later);  // the first settings hold

    notifier.show("download-1", "Download concluído", "O arquivo relatório.pdf está pronto.");
    ASSERT_TRUE(test::pumpUntil([&] { return daemon.received().size() == 2; }));
    notifier.show("download-1", "Download concluído", "De novo.");
    ASSERT_TRUE(test::pumpUntil([&] { return daemon.received().size() == 3; }));
  }
  // References are taken only now that all three calls are in; an earlier one could dangle when
  // push_back moves the vector's elements.
  const auto& early = daemon.received()[0];
  EXPECT_THAT(early.actions, IsEmpty());
  EXPECT_EQ(early.replaces, 0u);

  const auto& got = daemon.received()[1];
  EXPECT_EQ(got.summary, "Download concluído");
  EXPECT_EQ(got.body, "O arquivo relatório.pdf está pronto.");
  // The key "default" comes first and its label second; the label is the one from the first
  // initialize, not "Something else".
  EXPECT_EQ(got.actions, (std::vector<std::string>{"default", "Open notification"}));
  EXPECT_EQ(got.icon, "");  // the desktop's default icon
  // The hint is sent even when sound is wanted, as an explicit false. True here would mean that
  // the second initialize had taken effect.
  EXPECT_EQ(got.suppressSound, std::optional<bool>(false));
  EXPECT_EQ(got.replaces, 0u);
  // The same id replaces the notification the daemon numbered 2.
  EXPECT_EQ(daemon.received()[2].replaces, 2u);
  EXPECT_EQ(daemon.received()[2].body, "De novo.");
  EXPECT_THAT(glibLog.problems(), IsEmpty());
  app.reset();
}

}  // namespace
}  // namespace quorlen::services
