#include <dlfcn.h>

#include <gtest/gtest.h>

#include "launcher/my_application.h"
#include "launcher/title_bar.h"
#include "platform/ui/embedding/quorlen_embedding.h"
#include "tests/support/test_support.h"

namespace quorlen::launcher {
namespace {

TEST(TitleBar, HeaderBarExceptOnX11UnderAnotherWindowManager) {
  struct Case {
    gboolean x11;
    const char* wm;
    bool headerBar;
  };
  const Case cases[] = {
      {TRUE, "GNOME Shell", true}, {TRUE, "Mutter", false},   {TRUE, "unknown", false},
      {TRUE, nullptr, false},      {FALSE, nullptr, true},    {FALSE, "KWin", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorlen_launcher_use_header_bar(c.x11, c.wm), c.headerBar) << (c.wm ? c.wm : "(null)");
  }
}

void useTestModule(QuorlenProject* project) {
  quorlen_project_set_app_library_path(project, QUORLEN_TEST_APP_MODULE);
}

struct Observation {
  bool visibleBeforeFirstFrame = true;
  bool visibleAfterFirstFrame = false;
  std::string title;
  int width = 0;
  int height = 0;
};

// Runs the real application object with the given command line and looks at
// its window before and after the stand-in module attached its content.
int runLauncher(std::vector<std::string> args, Observation& seen) {
  my_application_set_project_hook(useTestModule);
  MyApplication* app = my_application_new();
  auto windowOf = [app]() -> GtkWindow* {
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(app));
    return windows ? GTK_WINDOW(windows->data) : nullptr;
  };
  Glib::signal_timeout().connect_once(
      [&] {
        GtkWindow* w = windowOf();
        seen.visibleBeforeFirstFrame = !w || gtk_widget_get_visible(GTK_WIDGET(w));
      },
      100);
  Glib::signal_timeout().connect_once(
      [&] {
        if (GtkWindow* w = windowOf()) {
          seen.visibleAfterFirstFrame = gtk_widget_get_visible(GTK_WIDGET(w));
          seen.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
          gtk_window_get_default_size(w, &seen.width, &seen.height);
          gtk_widget_destroy(GTK_WIDGET(w));  // the last window closing ends the run
        }
      },
      1000);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(app), static_cast<int>(args.size()), argv.data());
  g_object_unref(app);
  my_application_set_project_hook(nullptr);
  return status;
}

const std::vector<std::string>* moduleRecord(const char* symbol) {
  void* module = dlopen(QUORLEN_TEST_APP_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return nullptr;
  auto get = reinterpret_cast<const std::vector<std::string>* (*)()>(dlsym(module, symbol));
  auto* args = get ? get() : nullptr;
  dlclose(module);
  return args;
}

TEST(Launcher, WindowAppearsOnlyAfterTheFirstFrameAndTheModuleGetsTheArguments) {
  Observation seen;
  EXPECT_EQ(runLauncher({"quorlen", "a", "b"}, seen), 0);
  EXPECT_FALSE(seen.visibleBeforeFirstFrame);
  EXPECT_TRUE(seen.visibleAfterFirstFrame);
  EXPECT_EQ(seen.title, "Quorlen");
  EXPECT_EQ(seen.width, 1280);
  EXPECT_EQ(seen.height, 720);
  auto* args = moduleRecord("test_app_module_arguments");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(*args, (std::vector<std::string>{"a", "b"}));
  // Plugins are registered before the module's entry runs, in this order.
  auto* plugins = moduleRecord("test_app_module_plugins");
  ASSERT_NE(plugins, nullptr);
  EXPECT_EQ(*plugins, (std::vector<std::string>{"FileChooserPlugin", "SecureStorePlugin", "MediaPlayerLibsPlugin",
                                                "VideoOutputPlugin", "UrlLauncherPlugin", "SystemVolumePlugin"}));
}

TEST(Launcher, NoArgumentsGiveAnEmptyArgumentList) {
  Observation seen;
  EXPECT_EQ(runLauncher({"quorlen"}, seen), 0);
  auto* args = moduleRecord("test_app_module_arguments");
  ASSERT_NE(args, nullptr);
  EXPECT_TRUE(args->empty());
}

}  // namespace
}  // namespace quorlen::launcher
