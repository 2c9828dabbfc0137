#include <clocale>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/test_environment.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing tests must work without a display (test discovery).
  if (!::testing::GTEST_FLAG(list_tests)) {
    quorlen::test::isolateUserDirectories();
    if (!gtk_init_check(&argc, &argv)) {
      fprintf(stderr, "UI tests need a display (run them under xvfb-run)\n");
      return 1;
    }
    Gtk::Main::init_gtkmm_internals();
    std::setlocale(LC_NUMERIC, "C");
  }
  return RUN_ALL_TESTS();
}
