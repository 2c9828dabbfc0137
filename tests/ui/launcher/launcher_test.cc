#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "launcher/my_application.h"
#include "launcher/start_up_warmer.h"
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
      {TRUE, "GNOME Shell", true}, {TRUE, "Mutter", false}, {TRUE, "unknown", false},
      {TRUE, nullptr, false},      {FALSE, nullptr, true},  {FALSE, "KWin", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quorlen_launcher_use_header_bar(c.x11, c.wm), c.headerBar) << (c.wm ? c.wm : "(null)");
  }
}

void useTestModule(QuorlenProject* project) { quorlen_project_set_app_library_path(project, QUORLEN_TEST_APP_MODULE); }

struct Observation {
  bool contentAttachedWhenShown = false;
  bool shown = false;
  std::string title;
  int width = 0;
  int height = 0;
};

template <typename F>
F moduleSymbol(const char* symbol) {
  void* module = dlopen(QUORLEN_TEST_APP_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return nullptr;
  auto f = reinterpret_cast<F>(dlsym(module, symbol));
  dlclose(module);
  return f;
}

// Runs the real application object with the given command line and watches
// its window: it must become visible only once the stand-in module attached
// its content (the module waits 300 ms before doing so).
int runLauncher(std::vector<std::string> args, Observation& seen) {
  my_application_set_project_hook(useTestModule);
  MyApplication* app = my_application_new();
  struct Watch {
    Observation* seen;
    MyApplication* app;
  } watch{&seen, app};
  g_signal_connect(app, "window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* window, gpointer data) {
                     g_signal_connect(window, "show", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                                        auto* watch = static_cast<Watch*>(data);
                                        auto attached = moduleSymbol<bool (*)()>("test_app_module_content_attached");
                                        watch->seen->shown = true;
                                        watch->seen->contentAttachedWhenShown = attached && attached();
                                        watch->seen->title = gtk_window_get_title(GTK_WINDOW(w));
                                        gtk_window_get_default_size(GTK_WINDOW(w), &watch->seen->width,
                                                                    &watch->seen->height);
                                        // Closing the last window ends the run, once the show is done.
                                        g_idle_add(
                                            +[](gpointer window) -> gboolean {
                                              gtk_widget_destroy(GTK_WIDGET(window));
                                              return G_SOURCE_REMOVE;
                                            },
                                            w);
                                      }),
                                      data);
                   }),
                   &watch);
  // A launcher that never shows its window must not hang the suite. Generous:
  // a run that shows its window ends at once, however busy the machine.
  guint guard = g_timeout_add_seconds(
      120,
      +[](gpointer app) -> gboolean {
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_REMOVE;
      },
      app);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(app), static_cast<int>(args.size()), argv.data());
  g_source_remove(guard);
  g_object_unref(app);
  my_application_set_project_hook(nullptr);
  return status;
}

const std::vector<std::string>* moduleRecord(const char* symbol) {
  auto get = moduleSymbol<const std::vector<std::string>* (*)()>(symbol);
  return get ? get() : nullptr;
}

TEST(Launcher, WindowAppearsOnlyAfterTheFirstFrameAndTheModuleGetsTheArguments) {
  Observation seen;
  EXPECT_EQ(runLauncher({"quorlen", "a", "b"}, seen), 0);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.contentAttachedWhenShown) << "the window was shown before the app module's first frame";
  EXPECT_EQ(seen.title, "Quorlen");
  EXPECT_EQ(seen.width, 1280);
  EXPECT_EQ(seen.height, 720);
  auto* args = moduleRecord("test_app_module_arguments");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(*args, (std::vector<std::string>{"a", "b"}));
  // Plugins are registered before the module's entry runs, in this order.
  auto* plugins = moduleRecord("test_app_module_plugins");
  ASSERT_NE(plugins, nullptr);
  EXPECT_EQ(*plugins,
            (std::vector<std::string>{"FileChooserPlugin", "SecureStorePlugin", "MediaPlayerLibsPlugin",
                                      "VideoOutputPlugin", "UrlLauncherPlugin", "SystemVolumePlugin", "CameraPlugin"}));
}

TEST(Launcher, NoArgumentsGiveAnEmptyArgumentList) {
  Observation seen;
  EXPECT_EQ(runLauncher({"quorlen"}, seen), 0);
  auto* args = moduleRecord("test_app_module_arguments");
  ASSERT_NE(args, nullptr);
  EXPECT_TRUE(args->empty());
}

// execve() may hand over no argument at all, not even the program name.
TEST(Launcher, AnEmptyArgumentVectorStartsWithAnEmptyArgumentList) {
  Observation seen;
  EXPECT_EQ(runLauncher({}, seen), 0);
  EXPECT_TRUE(seen.shown);
  auto* args = moduleRecord("test_app_module_arguments");
  ASSERT_NE(args, nullptr);
  EXPECT_TRUE(args->empty());
}

// Whether this process maps one of GIO's proxy resolver modules.
bool proxyResolverModuleMapped() {
  return test::mapsFile("/libgiolibproxy.so") || test::mapsFile("/libgiognomeproxy.so");
}

// The first connection asks GIO for its default proxy resolver even when
// the host goes direct; the warm-up has it loaded by the time the app module
// opens, so the tenant discovery does not wait for it on the main thread.
TEST(StartUpWarmer, LoadsGiosProxyResolverBeforeItFinishes) {
  const std::filesystem::path modules = QUORLEN_GIO_MODULE_DIR;
  if (!std::filesystem::exists(modules / "libgiolibproxy.so") &&
      !std::filesystem::exists(modules / "libgiognomeproxy.so")) {
    GTEST_SKIP() << "no GIO proxy resolver module in " << modules;
  }
  ASSERT_FALSE(proxyResolverModuleMapped()) << "loaded before the warm-up started";
  StartUpWarmer warmer;
  warmer.finish();
  EXPECT_TRUE(proxyResolverModuleMapped());
  // A second wait (and the destructor's) returns at once.
  warmer.finish();
}

}  // namespace
}  // namespace quorlen::launcher
