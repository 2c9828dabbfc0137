#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/child_process.h"
#include "tests/e2e/installed_bundle.h"
#include "tests/e2e/private_x_server.h"
#include "tests/e2e/window_map_recorder.h"
#include "tests/e2e/x11_windows.h"
#include "tests/support/test_support.h"

namespace quorlen::test {
namespace {

using namespace std::chrono_literals;

TEST(InstalledLauncher, OpensItsWindowOnTheSplashAndEndsCleanlyWhenClosed) {
  InstalledBundle bundle;
  ASSERT_TRUE(std::filesystem::exists(bundle.root() / "lib" / "libquorlen_app.so"));
  ASSERT_TRUE(std::filesystem::exists(bundle.root() / "share" / "applications" / "com.example.quorlen.desktop"));
  ChildProcess launcher(bundle.executable(), {"a", "b"}, bundle.root() / "out.log",
                        {{"LSAN_OPTIONS", bundle.leakOptions()}});
  ASSERT_GT(launcher.pid(), 0);
  auto window = waitForViewableWindow(launcher.pid(), test::kPatience);
  ASSERT_TRUE(window) << launcher.output();
  EXPECT_EQ(window->title, "Quorlen");
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
  // The sound mixer's, the camera's and the keyring's libraries wait for
  // their first use: nobody has signed in here yet.
  const std::string mapped = test::memoryMap(launcher.pid());
  ASSERT_NE(mapped.find("libquorlen_app.so"), std::string::npos);
  for (const char* library :
       {"libasound.so", "libgstreamer-1.0.so", "libquorlen_devices.so", "libsecret-1.so", "libquorlen_keyring.so"}) {
    EXPECT_EQ(mapped.find(library), std::string::npos) << library << " is loaded at start-up";
  }
  // Our own code at start-up is the program, the platform, the HTTP layer
  // and the app module: every further library costs pages of its own.
  std::set<std::string> ours;
  for (size_t at = mapped.find("/libquorlen_"); at != std::string::npos; at = mapped.find("/libquorlen_", at + 1)) {
    ours.insert(mapped.substr(at + 1, mapped.find('\n', at) - at - 1));
  }
  EXPECT_EQ(ours, (std::set<std::string>{"libquorlen_app.so", "libquorlen_http.so", "libquorlen_platform.so"}));
  requestClose(window->id);
  auto status = launcher.waitForExit(test::kPatience);
  ASSERT_TRUE(status) << "the launcher did not end after its window was closed";
  EXPECT_EQ(*status, 0) << launcher.output();
}

TEST(InstalledLauncher, TwoStartsGiveTwoIndependentWindows) {
  InstalledBundle bundle;
  const ChildProcess::EnvironmentChanges leaks{{"LSAN_OPTIONS", bundle.leakOptions()}};
  ChildProcess first(bundle.executable(), {}, bundle.root() / "first.log", leaks);
  ChildProcess second(bundle.executable(), {}, bundle.root() / "second.log", leaks);
  auto w1 = waitForViewableWindow(first.pid(), test::kPatience);
  auto w2 = waitForViewableWindow(second.pid(), test::kPatience);
  ASSERT_TRUE(w1 && w2) << first.output() << second.output();
  EXPECT_NE(w1->id, w2->id);
  requestClose(w1->id);
  ASSERT_EQ(first.waitForExit(test::kPatience), 0) << first.output();
  // The first one has ended: the second still runs and still shows its window.
  EXPECT_FALSE(second.waitForExit(0ms)) << "closing one instance ended the other";
  const auto stillThere = windowsOfProcess(second.pid());
  EXPECT_TRUE(std::any_of(stillThere.begin(), stillThere.end(),
                          [&](const X11Window& w) { return w.id == w2->id && w.viewable; }));
  requestClose(w2->id);
  EXPECT_EQ(second.waitForExit(test::kPatience), 0) << second.output();
}

// Only the program under test draws on its own display, so the X server's
// record of mapped windows covers its whole life, however short a window
// would have been shown. A working start on the same display shows that a
// window does get recorded.
TEST(InstalledLauncher, EmptyConfigurationEndsStartUpWithoutEverShowingAWindow) {
  PrivateXServer server;
  WindowMapRecorder recorder(server.display());
  InstalledBundle empty("");
  const ChildProcess::EnvironmentChanges onServer{{"DISPLAY", server.display()}, {"LSAN_OPTIONS", empty.leakOptions()}};
  ChildProcess launcher(empty.executable(), {}, empty.root() / "out.log", onServer);
  auto status = launcher.waitForExit(test::kPatience);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(launcher.output().find("empty"), std::string::npos) << launcher.output();
  ASSERT_TRUE(recorder.waitUntilAllDestroyed(test::kPatience)) << "the windows of the ended program were not destroyed";
  EXPECT_GT(recorder.created(), 0u) << "the program never reached the display";
  EXPECT_EQ(recorder.mapped(), std::vector<unsigned long>{}) << "a window was shown";

  InstalledBundle working;
  ChildProcess control(working.executable(), {}, working.root() / "out.log", onServer);
  EXPECT_TRUE(recorder.waitForAMap(test::kPatience)) << control.output();
}

}  // namespace
}  // namespace quorlen::test
