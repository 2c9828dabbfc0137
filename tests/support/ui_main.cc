#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/hang_report.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_support.h"

namespace {

// Cases turn animations on, ask for the dark scheme or set the time zone; in a
// program whose cases share one process, one that fails before turning them
// back, or never does, leaves the cases after it as they would be alone. The
// tasks such cases leave running are counted at the start of the next one, so
// its fixture waits only for its own.
class CaseStateRestorer : public ::testing::EmptyTestEventListener {
 public:
  CaseStateRestorer() {
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark_, nullptr);
    if (const char* zone = std::getenv("TZ")) zone_ = zone;
  }

  void OnTestStart(const ::testing::TestInfo&) override { quorlen::test::rememberFreeRunningTasks(); }

  // Setting a value GTK already has still reloads the theme: only changes are set.
  void OnTestEnd(const ::testing::TestInfo&) override {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean animations = FALSE;
    gboolean preferDark = FALSE;
    g_object_get(settings, "gtk-enable-animations", &animations, "gtk-application-prefer-dark-theme", &preferDark,
                 nullptr);
    if (animations) g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    if (preferDark != preferDark_) g_object_set(settings, "gtk-application-prefer-dark-theme", preferDark_, nullptr);
    const char* zone = std::getenv("TZ");
    if (zone_ != (zone ? std::optional<std::string>(zone) : std::nullopt)) {
      if (zone_) {
        setenv("TZ", zone_->c_str(), 1);
      } else {
        unsetenv("TZ");
      }
      tzset();
    }
  }

 private:
  gboolean preferDark_ = FALSE;
  std::optional<std::string> zone_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing tests must work without a display (test discovery).
  if (!::testing::GTEST_FLAG(list_tests)) {
    quorlen::test::HangReport::start();
    quorlen::test::isolateUserDirectories();
    // Xvfb now and then refuses a connection while many tests start at once.
    bool displayOpen = false;
    for (int attempt = 0; attempt < 5 && !displayOpen; ++attempt) {
      displayOpen = gtk_init_check(&argc, &argv);
      if (!displayOpen) g_usleep(200 * 1000);
    }
    if (!displayOpen) {
      fprintf(stderr, "UI tests need a display (run them under xvfb-run)\n");
      return 1;
    }
    Gtk::Main::init_gtkmm_internals();
    // Theme changes and other transitions end at once, so a test sees the final state on the next turn;
    // the theme animation's own tests turn animations back on.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseStateRestorer);
  }
  return RUN_ALL_TESTS();
}
