// The installed bundle against the test backend with its sample data, driven
// as an assistive technology drives it: through the accessibility tree.
#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/demo_data.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_telemetry.h"
#include "tests/backend/tenant_settings_store.h"
#include "tests/backend/test_backend.h"
#include "tests/e2e/accessibility_tree.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/installed_bundle.h"
#include "tests/e2e/x11_windows.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;

// Everything waits long: the bundle is built with AddressSanitizer and the
// machine may be busy. A passing run returns as soon as each step is done.
constexpr auto kDeadline = 120s;

constexpr const char* kLearnerEmail = "ana@quorlen.demo";
constexpr const char* kPassword = "demo1234";
// The sign-in page's labels, in the default language.
constexpr const char* kEmailLabel = "E-mail";
constexpr const char* kPasswordLabel = "Senha";
// The backend's token for that learner.
constexpr const char* kLearnerToken = "demo-token-social-user";

using RequestTest = std::function<bool(const RecordedRequest&)>;

bool sawRequestWhere(const TestBackend& backend, const RequestTest& matches) {
  auto requests = backend.requests();
  return std::any_of(requests.begin(), requests.end(), matches);
}

bool waitForRequestWhere(const TestBackend& backend, const RequestTest& matches) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!sawRequestWhere(backend, matches)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

RequestTest requestTo(const std::string& method, const std::string& path) {
  return [method, path](const RecordedRequest& r) { return r.method == method && r.path == path; };
}

bool sawRequest(const TestBackend& backend, const std::string& method, const std::string& path) {
  return sawRequestWhere(backend, requestTo(method, path));
}

bool waitForRequest(const TestBackend& backend, const std::string& method, const std::string& path) {
  return waitForRequestWhere(backend, requestTo(method, path));
}

// A clip asked for by a player (images are fetched by the pages).
bool isClipRequest(const RecordedRequest& r) {
  return r.method == "GET" && r.path.rfind("/media/", 0) == 0 &&
         (r.path.find(".mp4") != std::string::npos || r.path.find(".webm") != std::string::npos);
}

// Lines of GTK, GLib or ATK criticals and warnings.
std::vector<std::string> toolkitComplaints(const std::string& output) {
  static const char* const kMarks[] = {"Gtk-CRITICAL", "GLib-CRITICAL", "GLib-GObject-CRITICAL", "Atk-CRITICAL",
                                       "-WARNING **"};
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (std::any_of(std::begin(kMarks), std::end(kMarks),
                    [&](const char* mark) { return line.find(mark) != std::string::npos; }))
      found.push_back(line);
  }
  return found;
}

// Files under `root` whose bytes contain `secret`.
std::vector<std::string> filesContaining(const std::filesystem::path& root, const std::string& secret) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(secret) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

std::optional<std::string> storedToken() {
  // The program's own schema: its application id and one "account" attribute.
  static const SecretSchema schema = {
      "com.example.quorlen",
      SECRET_SCHEMA_NONE,
      {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(&schema, nullptr, &error, "account", "token", nullptr);
  if (error) {
    ADD_FAILURE() << "keyring lookup failed: " << error->message;
    g_error_free(error);
    return std::nullopt;
  }
  if (!value) return std::nullopt;
  std::string token = value;
  secret_password_free(value);
  return token;
}

// Whether the running program has a file whose name contains `library`
// mapped.
bool maps(const ChildProcess& program, const std::string& library) { return test::mapsFile(library, program.pid()); }

std::string describe(const std::vector<AccessibilityTree::Entry>& entries) {
  std::string text;
  for (const auto& e : entries) {
    gchar* role = atspi_role_get_name(e.role);
    text += std::string(role ? role : "?") + " \"" + e.name + "\"" + (e.visible ? " visible" : "") + "\n";
    g_free(role);
  }
  return text;
}

// A screen reader reads the page after a change; the page must have been
// reached, which `expected` (a node's name) proves.
void readAloudOn(const AccessibilityTree& tree, const std::string& expected) {
  const auto entries = tree.readAloud();
  const bool reached = std::any_of(entries.begin(), entries.end(),
                                   [&](const AccessibilityTree::Entry& e) { return e.name == expected; });
  EXPECT_TRUE(reached) << expected << "\n" << describe(entries);
}

// The program in a home of its own, with the accessibility bridge on.
// `playsVideo`: its pages draw videos through the GL driver.
ChildProcess::EnvironmentChanges programEnvironment(const InstalledBundle& bundle, const TempDir& home,
                                                    bool playsVideo) {
  ChildProcess::EnvironmentChanges environment{
      {"HOME", home.path().string()},
      {"XDG_DATA_HOME", (home.path() / "data").string()},
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"XDG_CACHE_HOME", (home.path() / "cache").string()},
      {"NO_AT_BRIDGE", std::nullopt},
      {"LSAN_OPTIONS", bundle.leakOptions()},
  };
  if (playsVideo) {
    // The software GL driver registers unwind tables for the shaders it
    // compiles; full malloc stacks unwind through libgcc while it holds its
    // frame lock, and the program froze for good. Short stacks cannot match
    // the system libraries' leak suppressions, so, as for the in-process
    // player tests, the exit-time leak scan is off; every other
    // AddressSanitizer check stays.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0:fast_unwind_on_malloc=1";
  }
  return environment;
}

// The installed program against the demo backend, in a home of its own, past
// the onboarding, with the accessibility bridge on.
struct ReturningUser {
  ReturningUser(TestBackend& backend, bool playsVideo)
      : bundle("API_BASE_URL=" + backend.baseUrl() + "\n"), app(start(bundle, home, playsVideo)) {}

  static ChildProcess start(const InstalledBundle& bundle, const TempDir& home, bool playsVideo) {
    for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(home.path() / sub);
    std::filesystem::create_directories(home.path() / "data" / "com.example.quorlen");
    std::ofstream(home.path() / "data" / "com.example.quorlen" / "shared_preferences.json")
        << "{\"onboarding_completed\": true}\n";
    return ChildProcess(bundle.executable(), {}, bundle.root() / "out.log",
                        programEnvironment(bundle, home, playsVideo));
  }

  // Signs in through the accessibility tree once the sign-in page shows.
  void signIn(const AccessibilityTree& tree, const std::string& email) {
    auto button = tree.waitFor(ATSPI_ROLE_PUSH_BUTTON, "ENTRAR", kDeadline);
    ASSERT_TRUE(button) << describe(tree.walk()) << app.output();
    auto emailField = tree.waitFor(ATSPI_ROLE_TEXT, kEmailLabel, kDeadline);
    ASSERT_TRUE(emailField) << describe(tree.walk());
    auto passwordField = tree.waitFor(ATSPI_ROLE_PASSWORD_TEXT, kPasswordLabel, kDeadline);
    ASSERT_TRUE(passwordField) << describe(tree.walk());
    AccessibilityTree::setText(emailField.get(), email);
    AccessibilityTree::setText(passwordField.get(), kPassword);
    AccessibilityTree::activate(button.get());
  }

  // Closes the window and expects a clean end: status 0, no toolkit
  // complaint in the output.
  void close(unsigned long window) {
    requestClose(window);
    auto status = app.waitForExit(kDeadline);
    ASSERT_TRUE(status) << "the program did not end after its window was closed";
    EXPECT_EQ(*status, 0) << app.output();
    EXPECT_EQ(toolkitComplaints(app.output()), std::vector<std::string>{}) << app.output();
  }

  TempDir home;
  InstalledBundle bundle;
  ChildProcess app;
};

TEST(SignedInLauncher, LearnerSignsInThroughTheAccessibilityTreeAndTheTokenLandsOnlyInTheKeyring) {
  TestBackend backend;
  installDemoData(backend);
  InstalledBundle bundle("API_BASE_URL=" + backend.baseUrl() + "\n");

  // Its own home and XDG directories; past the onboarding, as a returning
  // user, with the accessibility bridge on.
  TempDir home;
  ChildProcess app = ReturningUser::start(bundle, home, true);
  ASSERT_GT(app.pid(), 0);

  auto window = waitForViewableWindow(app.pid(), kDeadline);
  ASSERT_TRUE(window) << app.output();
  EXPECT_EQ(window->title, "Quorlen");
  ASSERT_TRUE(waitForRequest(backend, "GET", "/auth/discover")) << "the tenant was never discovered\n" << app.output();

  auto tree = AccessibilityTree::ofProcess(app.pid(), kDeadline);
  ASSERT_TRUE(tree) << "the program never appeared on the accessibility bus\n" << app.output();
  auto signIn = tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "ENTRAR", kDeadline);
  ASSERT_TRUE(signIn) << describe(tree->walk()) << app.output();
  // Each field is found by the name its visible label gives it, as a screen
  // reader announces it.
  auto email = tree->waitFor(ATSPI_ROLE_TEXT, kEmailLabel, kDeadline);
  ASSERT_TRUE(email) << describe(tree->walk());
  auto password = tree->waitFor(ATSPI_ROLE_PASSWORD_TEXT, kPasswordLabel, kDeadline);
  ASSERT_TRUE(password) << describe(tree->walk());
  // The sign-in page needs none of the home pages' library.
  EXPECT_TRUE(maps(app, "libquorlen_app.so"));
  EXPECT_FALSE(maps(app, "libquorlen_home.so")) << "the home pages' library is loaded on the sign-in page";
  EXPECT_FALSE(maps(app, "libquorlen_media.so")) << "the players' library is loaded on the sign-in page";
  // Nor the icon theme: its first lookup costs the page about 2 MB.
  EXPECT_FALSE(maps(app, "icon-theme.cache")) << "the sign-in page loads the icon theme";

  AccessibilityTree::setText(email.get(), kLearnerEmail);
  AccessibilityTree::setText(password.get(), kPassword);
  AccessibilityTree::activate(signIn.get());

  // The learner's home is the feed, its first chip the discovery feed.
  ASSERT_TRUE(tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Descobrir", kDeadline)) << describe(tree->walk()) << app.output();
  ASSERT_TRUE(sawRequest(backend, "POST", "/auth/login"));
  EXPECT_TRUE(maps(app, "libquorlen_home.so"));
  // The feed's first clip is opened by a player the launcher's factory made
  // through the players' library.
  EXPECT_TRUE(waitForRequestWhere(backend, isClipRequest)) << "no player asked for a clip\n" << app.output();
  EXPECT_TRUE(maps(app, "libquorlen_media.so"));
  readAloudOn(*tree, "Descobrir");
  // A screen reader that walks the whole window after the page change meets
  // nothing of the sign-in page.
  const auto entries = tree->walk();
  const bool signInLeft = std::none_of(entries.begin(), entries.end(), [](const AccessibilityTree::Entry& e) {
    return e.role == ATSPI_ROLE_PASSWORD_TEXT || e.name == "ENTRAR";
  });
  EXPECT_TRUE(signInLeft) << describe(entries);
  // One that still holds the sign-in page's controls (the last focused field)
  // and asks about them learns they are gone, and nothing shows them.
  for (AtspiAccessible* gone : {email.get(), password.get(), signIn.get()}) {
    const auto entry = AccessibilityTree::entryOf(gone);
    if (!entry) continue;
    EXPECT_TRUE(entry->defunct || !entry->showing) << describe({*entry});
  }

  EXPECT_EQ(storedToken(), std::optional<std::string>(kLearnerToken));

  requestClose(window->id);
  auto status = app.waitForExit(kDeadline);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0) << app.output();

  const std::string output = app.output();
  EXPECT_EQ(toolkitComplaints(output), std::vector<std::string>{}) << output;
  EXPECT_FALSE(sawRequest(backend, "POST", "/api/telemetry/client-error")) << "the program reported client errors";
  // Neither the session token nor the password is written anywhere else:
  // not in the program's files, nor in its output.
  for (const std::string secret : {kLearnerToken, kPassword}) {
    EXPECT_EQ(filesContaining(home.path(), secret), std::vector<std::string>{}) << secret;
    EXPECT_EQ(filesContaining(bundle.root(), secret), std::vector<std::string>{}) << secret;
  }
}

TEST(SignedInLauncher, FirstStartWithAnEmptyDataDirectoryShowsTheOnboardingThenTheSignInPage) {
  TestBackend backend;
  installSampleData(backend);
  installTelemetrySampleData(backend);
  InstalledBundle bundle("API_BASE_URL=" + backend.baseUrl() + "\n");

  TempDir home;
  for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(home.path() / sub);
  ChildProcess app(bundle.executable(), {}, bundle.root() / "out.log", programEnvironment(bundle, home, false));
  ASSERT_GT(app.pid(), 0);
  auto window = waitForViewableWindow(app.pid(), kDeadline);
  ASSERT_TRUE(window) << app.output();

  auto tree = AccessibilityTree::ofProcess(app.pid(), kDeadline);
  ASSERT_TRUE(tree) << "the program never appeared on the accessibility bus\n" << app.output();
  ASSERT_TRUE(tree->waitFor(ATSPI_ROLE_LABEL, "Bem-vindo ao Quorlen", kDeadline))
      << describe(tree->walk()) << app.output();
  auto next = tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Próximo", kDeadline);
  ASSERT_TRUE(next) << describe(tree->walk());
  EXPECT_FALSE(tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "ENTRAR", 0ms));

  AccessibilityTree::activate(next.get());
  AccessibilityTree::activate(next.get());
  auto start = tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Começar", kDeadline);
  ASSERT_TRUE(start) << describe(tree->walk());
  AccessibilityTree::activate(start.get());
  ASSERT_TRUE(tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "ENTRAR", kDeadline)) << describe(tree->walk()) << app.output();

  const auto stored = home.path() / "data" / "com.example.quorlen" / "shared_preferences.json";
  std::ifstream in(stored);
  const std::string preferences((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(preferences.find("\"onboarding_completed\": true"), std::string::npos) << preferences;

  requestClose(window->id);
  auto status = app.waitForExit(kDeadline);
  ASSERT_TRUE(status) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0) << app.output();
  EXPECT_EQ(toolkitComplaints(app.output()), std::vector<std::string>{}) << app.output();
}

// An installation without the home pages' library still signs in, and says
// the page cannot be opened instead of ending.
TEST(SignedInLauncher, WithoutTheHomeLibrarySigningInShowsThePageCannotBeOpened) {
  TestBackend backend;
  installDemoData(backend);
  ReturningUser user(backend, false);
  // Nothing opens it before a signed-in page: removing it once the program
  // runs is as if it had never been installed.
  std::filesystem::remove(user.bundle.root() / "lib" / "libquorlen_home.so");
  ASSERT_GT(user.app.pid(), 0);
  auto window = waitForViewableWindow(user.app.pid(), kDeadline);
  ASSERT_TRUE(window) << user.app.output();
  auto tree = AccessibilityTree::ofProcess(user.app.pid(), kDeadline);
  ASSERT_TRUE(tree) << "the program never appeared on the accessibility bus\n" << user.app.output();
  user.signIn(*tree, kLearnerEmail);

  ASSERT_TRUE(tree->waitFor(ATSPI_ROLE_LABEL, "Esta parte do aplicativo não pôde ser aberta. Reinstale o aplicativo.",
                            kDeadline))
      << describe(tree->walk()) << user.app.output();
  EXPECT_NE(user.app.output().find("libquorlen_home.so"), std::string::npos) << user.app.output();
  user.close(window->id);
}

// The b2b learner's dashboard, his feed and the feed's failure page, each
// read by a screen reader that asks the program about every node it shows.
TEST(SignedInLauncher, AScreenReaderReadsTheB2bDashboardFeedAndFailurePageCleanly) {
  TestBackend backend;
  installDemoData(backend);
  // Bruno signs in with his password rather than through Acme's identity provider.
  TenantSettingsStore::of(backend)->saveSso("company-acme", {{"enabled", false}});
  ReturningUser user(backend, true);
  ASSERT_GT(user.app.pid(), 0);
  auto window = waitForViewableWindow(user.app.pid(), kDeadline);
  ASSERT_TRUE(window) << user.app.output();
  auto tree = AccessibilityTree::ofProcess(user.app.pid(), kDeadline);
  ASSERT_TRUE(tree) << "the program never appeared on the accessibility bus\n" << user.app.output();
  user.signIn(*tree, "bruno@acme.demo");

  auto feed = tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Feed", kDeadline);
  ASSERT_TRUE(feed) << describe(tree->walk()) << user.app.output();
  readAloudOn(*tree, "Feed");

  AccessibilityTree::activate(feed.get());
  auto quickTips = tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Dicas Rápidas", kDeadline);
  ASSERT_TRUE(quickTips) << describe(tree->walk()) << user.app.output();
  readAloudOn(*tree, "Dicas Rápidas");

  // Every later page of videos fails: the next feed shows the failure page.
  backend.on("GET", "/videos", test::Reply::json(500, {{"error", "indisponível"}}));
  AccessibilityTree::activate(quickTips.get());
  ASSERT_TRUE(tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Tentar novamente", kDeadline))
      << describe(tree->walk()) << user.app.output();
  readAloudOn(*tree, "Tentar novamente");

  user.close(window->id);
  EXPECT_FALSE(sawRequest(backend, "POST", "/api/telemetry/client-error")) << "the program reported client errors";
}

// The console of a company's administrator, read the same way.
TEST(SignedInLauncher, AScreenReaderReadsTheConsoleCleanly) {
  TestBackend backend;
  installDemoData(backend);
  TenantSettingsStore::of(backend)->saveSso("company-acme", {{"enabled", false}});
  ReturningUser user(backend, false);
  ASSERT_GT(user.app.pid(), 0);
  auto window = waitForViewableWindow(user.app.pid(), kDeadline);
  ASSERT_TRUE(window) << user.app.output();
  auto tree = AccessibilityTree::ofProcess(user.app.pid(), kDeadline);
  ASSERT_TRUE(tree) << "the program never appeared on the accessibility bus\n" << user.app.output();
  user.signIn(*tree, "carla@acme.demo");

  auto console = tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Painel", kDeadline);
  ASSERT_TRUE(console) << describe(tree->walk()) << user.app.output();
  AccessibilityTree::activate(console.get());
  ASSERT_TRUE(tree->waitFor(ATSPI_ROLE_PUSH_BUTTON, "Atualizar Dados", kDeadline))
      << describe(tree->walk()) << user.app.output();
  readAloudOn(*tree, "Atualizar Dados");

  user.close(window->id);
  EXPECT_FALSE(sawRequest(backend, "POST", "/api/telemetry/client-error")) << "the program reported client errors";
}

}  // namespace
}  // namespace quorlen::test
