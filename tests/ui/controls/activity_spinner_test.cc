/*
 * Renders an ActivitySpinner to an image and reads its raw pixels, and reads its accessible name.
 * The fixture shows a red 32 px spinner in an offscreen window and waits until it is mapped at
 * that width, so a test can take pictures at once. Counting red pixels tells a drawn ring from an
 * empty one, names are checked under different locales, and the last test compares whole frames
 * over time.
 */
#include "app/core/controls/activity_spinner.h"

#include <cstring>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/settings.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/widget_image.h"

namespace quorlen::app {
namespace {

struct Ink {
  int opaque = 0;       // pixels drawn at full strength
  int centreAlpha = 0;  // the middle of the ring stays clear
};

// On a little-endian machine an ARGB32 pixel lies in memory as B, G, R, A, so p[3] is alpha and
// p[2] is red. Rows are stepped by stride, as they may be padded. On a 32x32 surface the centre is
// pixel (16, 16).
Ink spinnerInk(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  Ink ink;
  for (int y = 0; y < surface->get_height(); ++y) {
    for (int x = 0; x < surface->get_width(); ++x) {
      const unsigned char* p = surface->get_data() + y * surface->get_stride() + x * 4;
      if (p[3] == 255 && p[2] > 200 && p[1] < 40 && p[0] < 40) ++ink.opaque;
    }
  }
  const int cx = surface->get_width() / 2, cy = surface->get_height() / 2;
  ink.centreAlpha = surface->get_data()[cy * surface->get_stride() + cx * 4 + 3];
  return ink;
}

class ActivitySpinnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opaque red is the colour spinnerInk counts; with another one, opaque would stay 0.
    spinner.setColor(ui::Color(0xFFFF0000));
    window.add(spinner);
    window.show_all();
    ASSERT_TRUE(test::pumpUntil([&] { return spinner.get_mapped() && spinner.get_allocated_width() == 32; }));
  }

  // Declared before the spinner, so the spinner is destroyed first, while the window holding it
  // still exists.
  Gtk::OffscreenWindow window;
  ActivitySpinner spinner{32};
};

TEST_F(ActivitySpinnerTest, DrawsItsRingOnlyWhileSpinning) {
  EXPECT_EQ(spinnerInk(test::widgetImage(spinner)).opaque, 0);
  spinner.start();
  const Ink spinning = spinnerInk(test::widgetImage(spinner));
  EXPECT_GT(spinning.opaque, 40);
  EXPECT_EQ(spinning.centreAlpha, 0);
  spinner.stop();
  EXPECT_EQ(spinnerInk(test::widgetImage(spinner)).opaque, 0);
  EXPECT_EQ(spinner.get_accessible()->get_name(), "Carregando");
}

// A screen reader hears it in the language of its screen, named by its page
// or not, and again after each change of language.
TEST_F(ActivitySpinnerTest, SpeaksTheLanguageOfItsScreen) {
  Gtk::OffscreenWindow screen;
  Gtk::Box holder;
  screen.add(holder);
  LocalizationScope language(holder, Locale("en"));
  ActivitySpinner plain;
  ActivitySpinner named;
  named.setSpokenName([](const AppLocalizations& texts) { return texts.trkLoading(); });
  holder.pack_start(plain);
  holder.pack_start(named);
  screen.show_all();
  EXPECT_EQ(plain.get_accessible()->get_name(), "Loading");
  EXPECT_EQ(named.get_accessible()->get_name(), "Loading tracks");
  // The main loop is not pumped after this, so the names must be right once setLocale returns.
  language.setLocale(Locale("fr"));
  EXPECT_EQ(plain.get_accessible()->get_name(), "Chargement");
  EXPECT_EQ(named.get_accessible()->get_name(), "Chargement des parcours");
}

TEST_F(ActivitySpinnerTest, TurnsOnTheFrameClockWhenAnimationsAreOn) {
  auto settings = Gtk::Settings::get_default();
  settings->property_gtk_enable_animations() = true;
  spinner.start();
  const auto first = test::widgetImage(spinner);
  // Some later frame shows the arc elsewhere.
  const bool turned = test::pumpUntil([&] {
    const auto now = test::widgetImage(spinner);
    return std::memcmp(now->get_data(), first->get_data(), first->get_stride() * first->get_height()) != 0;
  });
  // The default settings object is shared by the whole process, so animations go off again before
  // the result is checked.
  settings->property_gtk_enable_animations() = false;
  EXPECT_TRUE(turned);
}

}  // namespace
}  // namespace quorlen::app
