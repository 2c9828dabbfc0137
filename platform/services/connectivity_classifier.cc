/*
 * Finds the interface that carries the default route in the kernel's route tables, then sorts it
 * into a link kind from its sysfs entry and its name. classify() chains the two steps, and the
 * IPv6 table is read only when the IPv4 one yields no interface. Rows of both tables are split at
 * whitespace, filtered, and offered to a Best that keeps the lowest metric. Nothing is cached:
 * each call reads the files afresh, and a file that cannot be opened counts as having no rows or
 * no value.
 */
#include "platform/services/connectivity_classifier.h"

#include <array>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace quorlen::services {
namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT: "unreachable" placeholders

// ARPHRD_* values of <sysClassNet>/<if>/type.
constexpr int kTypeEther = 1;
constexpr int kTypePpp = 512;
constexpr int kTypeTunnel = 768;
constexpr int kTypeTunnel6 = 769;
constexpr int kTypeSit = 776;
constexpr int kTypeIpGre = 778;
constexpr int kTypeNone = 65534;  // tun devices

// Takes bare hex digits only, in either case; a sign, a "0x" prefix or any other character gives
// nullopt. Sixteen digits fill 64 bits, so the length limit keeps value from overflowing where
// unsigned long is that wide. "1F" gives 1 * 16 + 15 = 31.
std::optional<unsigned long> parseHex(const std::string& text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return value;
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(std::move(f));
  return out;
}

// An interface name read from a file becomes part of a path: refuse anything
// that could leave the interface directory.
bool isSafeName(const std::string& name) {
  return !name.empty() && name.size() < 64 && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

template <size_t N>
bool startsWithAny(const std::string& text, const std::array<std::string_view, N>& prefixes) {
  for (auto p : prefixes) {
    if (startsWith(text, p)) return true;
  }
  return false;
}

std::optional<std::string> readValue(const std::filesystem::path& file, std::string_view key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // The '=' must come right after the key: for DEVTYPE, "DEVTYPE=wlan" gives "wlan", while
    // "DEVTYPEX=1" is passed over. The size test comes first so that line[key.size()] is a real
    // character.
    if (line.size() > key.size() && startsWith(line, key) && line[key.size()] == '=')
      return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

std::optional<int> readInt(const std::filesystem::path& file) {
  std::ifstream in(file);
  int value;
  if (in >> value) return value;
  return std::nullopt;
}

struct Best {
  std::optional<std::string> name;
  unsigned long metric = std::numeric_limits<unsigned long>::max();
  void offer(const std::string& iface, unsigned long m) {
    // The first offer is taken whatever its metric, so a lone route with the largest possible
    // metric still wins. On a tie the earlier row stays, because the comparison is strict.
    if (!name || m < metric) {
      name = iface;
      metric = m;
    }
  }
};

}  // namespace

ConnectivityClassifier::ConnectivityClassifier(std::filesystem::path procNet, std::filesystem::path sysClassNet)
    : procNet_(std::move(procNet)), sysClassNet_(std::move(sysClassNet)) {}

ConnectivityResult ConnectivityClassifier::classify() const {
  auto name = defaultRouteInterface();
  return name ? classifyInterface(*name) : ConnectivityResult::Other;
}

std::optional<std::string> ConnectivityClassifier::defaultRouteInterface() const {
  if (auto v4 = ipv4DefaultInterface()) return v4;
  return ipv6DefaultInterface();
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT (hex)
std::optional<std::string> ConnectivityClassifier::ipv4DefaultInterface() const {
  std::ifstream in(procNet_ / "route");
  Best best;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    auto f = fields(line);
    // Mask, at index 7, is the last column used, so a row needs at least eight fields.
    if (f.size() < 8 || !isSafeName(f[0])) continue;
    auto destination = parseHex(f[1]);
    auto flags = parseHex(f[3]);
    auto metric = parseHex(f[6]);
    auto mask = parseHex(f[7]);
    if (!destination || !flags || !metric || !mask) continue;
    if (*destination != 0 || *mask != 0 || !(*flags & kRouteUp) || (*flags & kRouteReject)) continue;
    best.offer(f[0], *metric);
  }
  return best.name;
}

// dest prefixlen src srcprefixlen nexthop metric refcnt use flags iface (hex)
std::optional<std::string> ConnectivityClassifier::ipv6DefaultInterface() const {
  std::ifstream in(procNet_ / "ipv6_route");
  Best best;
  for (std::string line; std::getline(in, line);) {
    auto f = fields(line);
    // The interface is the tenth and last column here. Routes through loopback lead to no network,
    // so they must not win.
    if (f.size() < 10 || !isSafeName(f[9]) || f[9] == "lo") continue;
    auto prefix = parseHex(f[1]);
    auto metric = parseHex(f[5]);
    auto flags = parseHex(f[8]);
    if (!prefix || !metric || !flags) continue;
    // The address is 32 hex digits, more than parseHex takes, so it is compared as text. All zeros
    // with prefix length 0 is ::/0.
    if (f[0] != std::string(32, '0') || *prefix != 0 || !(*flags & kRouteUp) || (*flags & kRouteReject)) continue;
    best.offer(f[9], *metric);
  }
  return best.name;
}

ConnectivityResult ConnectivityClassifier::classifyInterface(const std::string& name) const {
  // This method is public, so the name may not have passed the check made on the route tables.
  if (!isSafeName(name)) return ConnectivityResult::Other;
  const auto dir = sysClassNet_ / name;
  std::error_code ec;

  // The driver's own word first; names are only a fallback.
  if (auto devtype = readValue(dir / "uevent", "DEVTYPE")) {
    if (*devtype == "wlan") return ConnectivityResult::Wifi;
    if (*devtype == "wwan") return ConnectivityResult::Mobile;
    if (*devtype == "bluetooth") return ConnectivityResult::Bluetooth;
    if (*devtype == "wireguard" || *devtype == "ppp" || *devtype == "vpn") return ConnectivityResult::Vpn;
  }
  // With an error_code, exists() gives false on a failed lookup instead of throwing, so
  // classification goes on to the next test.
  if (std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec)) {
    return ConnectivityResult::Wifi;
  }
  if (std::filesystem::exists(dir / "tun_flags", ec)) return ConnectivityResult::Vpn;

  static constexpr std::array<std::string_view, 6> kVpn = {"tun", "tap", "wg", "ppp", "vpn", "ipsec"};
  static constexpr std::array<std::string_view, 2> kBluetooth = {"bnep", "bt"};
  static constexpr std::array<std::string_view, 3> kMobile = {"wwan", "rmnet", "ccmni"};
  static constexpr std::array<std::string_view, 2> kWifi = {"wlan", "wl"};
  // Only the start of the name counts: tun0 is Vpn, wlp3s0 is Wifi through "wl", and enp3s0
  // matches no list and goes on to the type number.
  if (startsWithAny(name, kVpn)) return ConnectivityResult::Vpn;
  if (startsWithAny(name, kBluetooth)) return ConnectivityResult::Bluetooth;
  if (startsWithAny(name, kMobile)) return ConnectivityResult::Mobile;
  if (startsWithAny(name, kWifi)) return ConnectivityResult::Wifi;

  auto type = readInt(dir / "type");
  // A missing or unreadable type counts as wired, so an interface with no sysfs entry and an
  // unlisted name comes out as Ethernet, not Other.
  if (!type || *type == kTypeEther) return ConnectivityResult::Ethernet;
  switch (*type) {
    case kTypePpp:
    case kTypeTunnel:
    case kTypeTunnel6:
    case kTypeSit:
    case kTypeIpGre:
    case kTypeNone:
      return ConnectivityResult::Vpn;
    default:
      return ConnectivityResult::Other;
  }
}

}  // namespace quorlen::services
