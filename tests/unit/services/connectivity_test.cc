/*
 * Checks how the kind of network link is found and how changes of it are reported. The classifier
 * tests write small route tables and link directories into a temporary tree and compare the result
 * for the default route. The monitor tests put a hand-made GObject with GIO's network monitor
 * interface on top of such a tree. They change the tree or the availability first and emit the
 * signal afterwards, because the link is worked out anew when the signal arrives. The last tests
 * use GIO's own default monitor and the fake that other code can set directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <gio/gio.h>
#include <giomm.h>

#include "platform/services/connectivity_classifier.h"
#include "platform/services/fake_connectivity.h"
#include "platform/services/network_monitor_connectivity.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// routes() puts this heading before its rows, as the kernel does, so the rows start on the second
// line.
constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A /proc/net + /sys/class/net pair in a temporary directory.
class NetTree {
 public:
  // Makes the two directories but no route files, so a tree left as it is stands for a system
  // without route tables.
  NetTree() {
    fs::create_directories(proc());
    fs::create_directories(sys());
  }
  fs::path proc() const { return dir_.path() / "proc"; }
  fs::path sys() const { return dir_.path() / "sys"; }
  ConnectivityClassifier classifier() const { return ConnectivityClassifier(proc(), sys()); }

  // Writing truncates the file, so each call replaces the whole table. An empty argument leaves
  // the heading alone.
  void routes(const std::string& lines) { write(proc() / "route", kRouteHeader + lines); }
  void ipv6Routes(const std::string& lines) { write(proc() / "ipv6_route", lines); }
  // A destination and a mask of zero make this a default route. Calling it again moves the default
  // route to another link.
  void defaultRouteVia(const std::string& iface) {
    routes(iface + "\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
  }
  // type: ARPHRD number; uevent: extra "KEY=value" lines; marker: a file or
  // directory that only some drivers create (wireless, tun_flags).
  void link(const std::string& name, int type, const std::string& uevent = "", const std::string& marker = "") {
    fs::create_directories(sys() / name);
    write(sys() / name / "type", std::to_string(type) + "\n");
    write(sys() / name / "uevent", "INTERFACE=" + name + "\nIFINDEX=3\n" + uevent);
    // One marker is a directory and the other a file. Any other marker text creates nothing.
    if (marker == "wireless") fs::create_directories(sys() / name / marker);
    if (marker == "tun_flags") write(sys() / name / marker, "0x1002\n");
  }

 private:
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // classifier reads it.
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  test::TempDir dir_;
};

// One row of the table below. A negative type means that the link gets no directory at all.
struct LinkCase {
  std::string name;
  int type;
  std::string uevent;
  std::string marker;
  ConnectivityResult expected;
};

// GoogleTest finds this by its name and argument type, and prints the row with it when a case
// fails.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name << " → " << connectivityName(c.expected); }

class ConnectivityClassifierLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ConnectivityClassifierLinks, NamesTheDefaultRouteLink) {
  const auto& c = GetParam();
  NetTree tree;
  tree.defaultRouteVia(c.name);
  if (c.type >= 0) tree.link(c.name, c.type, c.uevent, c.marker);
  EXPECT_EQ(tree.classifier().classify(), c.expected);
}

// The rows vary one clue at a time. wifi0 has no DEVTYPE and is known by its wireless directory,
// corpvpn by tun_flags and not by its name, and usb0 by its DEVTYPE. bnep1 has the same type and
// empty uevent as eth0, so only its name makes it Bluetooth.
INSTANTIATE_TEST_SUITE_P(Table, ConnectivityClassifierLinks,
                         ::testing::Values(LinkCase{"wlp2s0", 1, "DEVTYPE=wlan\n", "", ConnectivityResult::Wifi},
                                           LinkCase{"wifi0", 1, "", "wireless", ConnectivityResult::Wifi},
                                           LinkCase{"eth0", 1, "", "", ConnectivityResult::Ethernet},
                                           LinkCase{"enp3s0", 1, "", "", ConnectivityResult::Ethernet},
                                           LinkCase{"br0", 1, "DEVTYPE=bridge\n", "", ConnectivityResult::Ethernet},
                                           LinkCase{"tun0", 65534, "", "tun_flags", ConnectivityResult::Vpn},
                                           LinkCase{"corpvpn", 65534, "", "tun_flags", ConnectivityResult::Vpn},
                                           LinkCase{"wg0", 65534, "DEVTYPE=wireguard\n", "", ConnectivityResult::Vpn},
                                           LinkCase{"ppp0", 512, "", "", ConnectivityResult::Vpn},
                                           LinkCase{"bnep0", 1, "DEVTYPE=bluetooth\n", "",
                                                    ConnectivityResult::Bluetooth},
                                           LinkCase{"bnep1", 1, "", "", ConnectivityResult::Bluetooth},
                                           LinkCase{"wwan0", 65534, "DEVTYPE=wwan\n", "", ConnectivityResult::Mobile},
                                           LinkCase{"usb0", 1, "DEVTYPE=wwan\n", "", ConnectivityResult::Mobile},
                                           LinkCase{"ib0", 32, "", "", ConnectivityResult::Other},
                                           // No sysfs entry at all (a container's view): counted as wired.
                                           LinkCase{"veth9", -1, "", "", ConnectivityResult::Ethernet}));

TEST(ConnectivityClassifier, PicksTheLowestMetricDefaultRouteAndSkipsOthers) {
  NetTree tree;
  tree.link("eth0", 1);
  tree.link("wlan0", 1, "DEVTYPE=wlan\n");
  tree.link("tun0", 65534, "", "tun_flags");
  // The tun0 rows have metrics 0 and 1, below the 100 of eth0, so counting any of them would
  // change the answer. In the last one the up bit is set, but so is the reject bit, 0200.
  tree.routes(
      // A more specific route through the VPN is not the default route.
      "tun0\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      // Down (flags without RTF_UP) and reject routes never count.
      "tun0\t00000000\t00000000\t0000\t0\t0\t1\t00000000\t0\t0\t0\n"
      "tun0\t00000000\t00000000\t0201\t0\t0\t1\t00000000\t0\t0\t0\n");
  EXPECT_EQ(tree.classifier().defaultRouteInterface(), "eth0");
  EXPECT_EQ(tree.classifier().classify(), ConnectivityResult::Ethernet);
}

TEST(ConnectivityClassifier, FallsBackToIpv6AndThenToOther) {
  NetTree tree;
  tree.link("wlan0", 1, "DEVTYPE=wlan\n");
  // A heading without rows: the IPv4 table exists but names no default route, so the IPv6 table is
  // asked.
  tree.routes("");
  // This table has no heading. The first row has a zero destination, but its flags lack the up bit
  // and carry the reject bit. The second has a prefix length of hex 40, so it covers only a part
  // of the addresses. Only the third is a usable default route: zero destination, length 00 and
  // the up bit set.
  tree.ipv6Routes(
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "ffffffff 00000001 00000000 00200200       lo\n"
      "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "00000100 00000001 00000000 00000001    wlan0\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
      "00000400 00000001 00000000 00000003    wlan0\n");
  EXPECT_EQ(tree.classifier().defaultRouteInterface(), "wlan0");
  EXPECT_EQ(tree.classifier().classify(), ConnectivityResult::Wifi);

  NetTree empty;  // no route files at all
  EXPECT_EQ(empty.classifier().defaultRouteInterface(), std::nullopt);
  EXPECT_EQ(empty.classifier().classify(), ConnectivityResult::Other);
}

TEST(ConnectivityClassifier, IgnoresMalformedLinesAndUnsafeNames) {
  NetTree tree;
  tree.link("eth1", 1);
  fs::create_directories(tree.sys() / "outside" / "wireless");
  // The bad rows are one without fields, one cut short, one whose destination is not hexadecimal,
  // one with a path as its name and one with a name of non-text bytes. The last three have metric
  // 0 and would beat the 700 of eth1 if they were accepted.
  tree.routes(
      "garbage\n"
      "eth0\t00000000\n"
      "eth0\tZZZZZZZZ\t00000000\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "../outside\t00000000\t00000000\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "\xff\xfe\t00000000\t00000000\t0003\t0\t0\t0\t0000000000000000000\t0\t0\t0\n"
      "eth1\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n");
  EXPECT_EQ(tree.classifier().defaultRouteInterface(), "eth1");
  EXPECT_EQ(tree.classifier().classifyInterface("../outside"), ConnectivityResult::Other);
}

// A GNetworkMonitor whose availability the test sets, like the netlink
// monitor reacting to route changes.
struct FakeMonitor {
  // GObject needs the parent as the first member, so that a pointer to the object can be cast to
  // this struct and back.
  GObject parent;
  gboolean available;
};
struct FakeMonitorClass {
  GObjectClass parent;
};

GType fakeMonitorType();

// Counting starts at 1 because GObject reserves property id 0.
enum { kPropAvailable = 1, kPropMetered, kPropConnectivity };

// Connectivity follows from the one stored flag, full when available and local when not, so the
// two properties cannot contradict each other.
void fakeMonitorGetProperty(GObject* object, guint id, GValue* value, GParamSpec*) {
  auto* self = reinterpret_cast<FakeMonitor*>(object);
  switch (id) {
    case kPropAvailable:
      g_value_set_boolean(value, self->available);
      break;
    case kPropMetered:
      g_value_set_boolean(value, FALSE);
      break;
    case kPropConnectivity:
      g_value_set_enum(value, self->available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
      break;
  }
}

// The static local runs the registration once per process. GLib refuses a second type of the same
// name, and several tests ask for this one.
GType fakeMonitorType() {
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(FakeMonitorClass);
    info.instance_size = sizeof(FakeMonitor);
    // The plus sign turns the lambda into the plain function pointer that GLib's C interface
    // takes. The three properties are declared by the monitor interface, and a class that
    // implements it has to supply them.
    info.class_init = +[](gpointer klass, gpointer) {
      auto* object = G_OBJECT_CLASS(klass);
      object->get_property = fakeMonitorGetProperty;
      g_object_class_override_property(object, kPropAvailable, "network-available");
      g_object_class_override_property(object, kPropMetered, "network-metered");
      g_object_class_override_property(object, kPropConnectivity, "connectivity");
    };
    GType t = g_type_register_static(G_TYPE_OBJECT, "QuorlenFakeNetworkMonitor", &info, GTypeFlags(0));
    // The monitor interface requires GInitable, so that one is added first. Its init has nothing
    // to prepare and reports success.
    GInterfaceInfo initable{+[](gpointer iface, gpointer) {
                              static_cast<GInitableIface*>(iface)->init =
                                  +[](GInitable*, GCancellable*, GError**) -> gboolean { return TRUE; };
                            },
                            nullptr, nullptr};
    GInterfaceInfo monitor{+[](gpointer, gpointer) {}, nullptr, nullptr};
    g_type_add_interface_static(t, G_TYPE_INITABLE, &initable);
    g_type_add_interface_static(t, G_TYPE_NETWORK_MONITOR, &monitor);
    return t;
  }();
  return type;
}

class NetworkMonitorConnectivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The C++ wrappers have to be registered before Glib::wrap() is used in monitor().
    Gio::init();
    object_ = static_cast<FakeMonitor*>(g_object_new(fakeMonitorType(), nullptr));
    object_->available = TRUE;
    tree_.link("wlan0", 1, "DEVTYPE=wlan\n");
    tree_.link("eth0", 1);
    tree_.defaultRouteVia("wlan0");
  }
  void TearDown() override { g_object_unref(object_); }

  Glib::RefPtr<Gio::NetworkMonitor> monitor() {
    // Taking a copy adds a reference, so the wrapper and the fixture each release their own.
    return Glib::wrap(reinterpret_cast<GNetworkMonitor*>(object_), /*take_copy=*/true);
  }
  // The flag is set before the signal goes out, because a listener reads the property while
  // handling it.
  void networkChanged(bool available) {
    object_->available = available;
    g_signal_emit_by_name(object_, "network-changed", gboolean(available));
  }

  FakeMonitor* object_ = nullptr;
  NetTree tree_;
};

// From Wifi at the start, the five signals give: nothing new, None, Ethernet, nothing new, Wifi.
// Only the three changes are heard.
TEST_F(NetworkMonitorConnectivityTest, ChecksAndReportsOnlyRealChanges) {
  NetworkMonitorConnectivity connectivity(monitor(), tree_.classifier());
  std::vector<ConnectivityResult> heard;
  // The returned connection is not kept, and the reports still arrive: letting go of it does not
  // disconnect.
  connectivity.onChanged([&](ConnectivityResult r) { heard.push_back(r); });

  EXPECT_EQ(test::await(connectivity.check()), ConnectivityResult::Wifi);
  networkChanged(true);  // a route change that changes nothing
  EXPECT_THAT(heard, IsEmpty());

  networkChanged(false);
  // The route table still names wlan0 here, so a lack of availability outweighs the route.
  EXPECT_EQ(test::await(connectivity.check()), ConnectivityResult::None);
  tree_.defaultRouteVia("eth0");
  networkChanged(true);
  networkChanged(true);
  tree_.defaultRouteVia("wlan0");
  networkChanged(true);
  EXPECT_THAT(heard, ElementsAre(ConnectivityResult::None, ConnectivityResult::Ethernet, ConnectivityResult::Wifi));
}

TEST_F(NetworkMonitorConnectivityTest, StopsListeningWhenDestroyed) {
  std::vector<ConnectivityResult> heard;
  {
    NetworkMonitorConnectivity connectivity(monitor(), tree_.classifier());
    connectivity.onChanged([&](ConnectivityResult r) { heard.push_back(r); });
  }
  // The monitor object outlives the listener here. A handler still connected would run on a
  // destroyed object.
  networkChanged(false);
  EXPECT_THAT(heard, IsEmpty());
}

// The machine running the test decides the result, so only the range of the enum is checked.
TEST(NetworkMonitorConnectivity, DefaultMonitorGivesAResult) {
  Gio::init();
  NetworkMonitorConnectivity connectivity;
  auto result = test::await(connectivity.check());
  EXPECT_LE(static_cast<int>(result), static_cast<int>(ConnectivityResult::Other));
}

// Each session makes and drops its own; GIO's monitor must outlive them all.
TEST(NetworkMonitorConnectivity, LettingGoLeavesGiosOwnMonitorAlive) {
  Gio::init();
  GNetworkMonitor* gio = g_network_monitor_get_default();
  // Compared again at the end: a higher count would mean a session kept a reference, a lower one
  // that it released one it did not own.
  const guint references = G_OBJECT(gio)->ref_count;
  gpointer alive = gio;
  // GObject sets the pointer to null when the monitor is destroyed, so the loop can tell without
  // touching freed memory.
  g_object_add_weak_pointer(G_OBJECT(gio), &alive);
  for (int session = 0; session < 3; ++session) {
    auto connectivity = std::make_unique<NetworkMonitorConnectivity>();
    test::await(connectivity->check());
    connectivity.reset();
    ASSERT_NE(alive, nullptr) << "GIO's monitor was destroyed after session " << session;
  }
  EXPECT_EQ(G_OBJECT(gio)->ref_count, references);
  EXPECT_EQ(g_network_monitor_get_default(), gio);
  // The weak pointer refers to a local variable, so it has to be removed before the test returns,
  // or GObject could later write to a dead stack slot.
  g_object_remove_weak_pointer(G_OBJECT(gio), &alive);
}

// Setting None twice is heard once, and Mobile is not heard because the connection is cut before
// it. checks() counts calls to check(), here one, and not calls to set().
TEST(FakeConnectivity, ReportsSetValuesAndChanges) {
  FakeConnectivity fake(ConnectivityResult::Ethernet);
  std::vector<ConnectivityResult> heard;
  auto connection = fake.onChanged([&](ConnectivityResult r) { heard.push_back(r); });
  fake.set(ConnectivityResult::None);
  fake.set(ConnectivityResult::None);
  EXPECT_EQ(test::await(fake.check()), ConnectivityResult::None);
  connection.disconnect();
  fake.set(ConnectivityResult::Mobile);
  EXPECT_THAT(heard, ElementsAre(ConnectivityResult::None));
  EXPECT_EQ(fake.checks(), 1);
}

}  // namespace
}  // namespace quorlen::services
