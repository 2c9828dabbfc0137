#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/core/app_settings.h"
#include "app/core/dot_env.h"
#include "app/core/locator/service_locator.h"
#include "app/core/telemetry/telemetry_service.h"
#include "app/shell/main.h"
#include "app/shell/tamsy_app.h"
#include "platform/services/fake_desktop_notifier.h"
#include "platform/storage/memory_secure_store.h"
#include "platform/ui/embedding/binding.h"
#include "platform/ui/embedding/plugin_registry.h"
#include "tests/backend/sample_data.h"
#include "tests/backend/test_backend.h"
#include "tests/support/test_support.h"

namespace quorlen::app {
namespace {

// What the embedding's view gives the entry point, with a window of its own
// and an end of the program that can be caught.
class FakeBinding : public ui::Binding {
 public:
  struct Terminated {
    int status;
    std::string reason;
  };

  explicit FakeBinding(std::filesystem::path assets) : assets_(std::move(assets)), registry_(nullptr) {}

  const std::vector<std::string>& entryPointArguments() const override { return arguments_; }
  const std::filesystem::path& assetsDirectory() const override { return assets_; }
  ui::PluginRegistry& plugins() override { return registry_; }
  void runApp(Gtk::Widget* root) override {
    window_.add(*root);
    window_.show_all();
    this->root = root;
  }
  void setTitle(const std::string& title) override { titles.push_back(title); }
  Gtk::Window* window() override { return &window_; }
  // Throwing satisfies `[[noreturn]]`: control leaves `main` at the point of the call and lands in
  // the test's catch, with status and reason copied into the exception.
  [[noreturn]] void terminate(int status, std::string_view reason) override {
    throw Terminated{status, std::string(reason)};
  }

  Gtk::Widget* root = nullptr;
  std::vector<std::string> titles;

 private:
  std::vector<std::string> arguments_;
  std::filesystem::path assets_;
  ui::PluginRegistry registry_;
  Gtk::Window window_;
};

class StartUpTest : public ::testing::Test {
 protected:
  ~StartUpTest() override {
    sl().reset();
    DotEnv::instance().reset({});
  }

  test::LogCapture logs;
  test::TempDir assets;
};

TEST_F(StartUpTest, MissingOrEmptyConfigurationEndsBeforeAnyView) {
  struct Case {
    std::optional<std::string> env;
    std::string reason;
  };
  const std::vector<Case> cases = {{std::nullopt, "File not found"}, {"", "empty"}, {" \n\n", "empty"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // The three passes share one directory, so the file of the pass before has to go first.
    // Without a value in `env` none is written, which is the "File not found" case; an empty
    // string still creates a file.
    std::filesystem::remove(assets.path() / ".env");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // `main` reads it.
    if (c.env) std::ofstream(assets.path() / ".env") << *c.env;
    FakeBinding binding(assets.path());
    binding.plugins().provide<storage::SecureStore>(std::make_shared<storage::MemorySecureStore>());
    try {
      main(binding);
      ADD_FAILURE() << "start-up went on";
    } catch (const FakeBinding::Terminated& end) {
      EXPECT_NE(end.status, 0);
      EXPECT_NE(end.reason.find(c.reason), std::string::npos) << end.reason;
    }
    EXPECT_EQ(binding.root, nullptr);
    EXPECT_TRUE(binding.titles.empty());
    // Nothing may be registered by a start-up that ended early, and the next pass relies on an
    // empty locator too.
    EXPECT_EQ(sl().registeredCount(), 0u);
  }
}

TEST_F(StartUpTest, RunsTheRootViewOnTheSplashAndDiscoversAtTheConfiguredBackend) {
  test::TestBackend backend;
  test::installSampleData(backend);
  std::ofstream(assets.path() / ".env") << "# demo backend\nAPI_BASE_URL=" << backend.baseUrl() << "\n";
  FakeBinding binding(assets.path());
  binding.plugins().provide<storage::SecureStore>(std::make_shared<storage::MemorySecureStore>());
  binding.plugins().provide<services::DesktopNotifier>(std::make_shared<services::FakeDesktopNotifier>());
  // Set to a name other than "C" beforehand, so that the check after `main` shows that the entry
  // point itself put the numeric locale back.
  std::setlocale(LC_NUMERIC, "C.UTF-8");

  main(binding);

  auto* root = dynamic_cast<TamsyApp*>(binding.root);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->phase(), TamsyApp::Phase::Splash);
  EXPECT_EQ(binding.titles, std::vector<std::string>{"Quorlen"});
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_TRUE(logs.contains("Firebase não é suportado nesta plataforma. Inicialização pulada."));
  EXPECT_EQ(TelemetryService::instance().baseUrl(), backend.baseUrl());
  EXPECT_TRUE(TelemetryService::instance().isInitialized());

  // The splash was checked before any pumping; only now do events run, and the discovery request
  // goes out on the way to the themed phase.
  ASSERT_TRUE(test::pumpUntil([&] { return root->phase() == TamsyApp::Phase::Themed; })) << logs.joined();
  auto requests = backend.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, "/auth/discover");
  EXPECT_EQ(requests[0].header("x-api-key"), AppSettings::current().publicTenantKey);
  // Only the root's own reads have made state holders so far.
  ui::StateScope* holders = ui::StateScope::of(*root);
  ASSERT_NE(holders, nullptr);
  EXPECT_EQ(holders->createdCount(), 2u);
}

}  // namespace
}  // namespace quorlen::app
