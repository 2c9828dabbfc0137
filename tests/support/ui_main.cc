#include <clocale>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/hang_report.h"
#include "tests/support/test_environment.h"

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
  }
  return RUN_ALL_TESTS();
}
