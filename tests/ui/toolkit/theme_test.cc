/*
 * Checks theming from the bottom up: colour parsing and contrast, schemes derived from a seed, the
 * generated CSS and the shipped fonts, then a controller that switches mode and seed on live
 * widgets, at once or with a cross-fade. Widgets are judged by the colours GTK computed or by
 * drawn pixels, so those tests change the theme, pump the main loop until the styles have settled,
 * and compare afterwards. GTK's settings and the screen's style providers are shared by the whole
 * process, so the tests that change them leave them at a fixed value or take them away again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/label.h>
#include <gtkmm/levelbar.h>
#include <gtkmm/window.h>
#include <pango/pango.h>

#include "platform/ui/theme/app_fonts.h"
#include "platform/ui/theme/color.h"
#include "platform/ui/theme/color_scheme_builder.h"
#include "platform/ui/theme/theme_controller.h"
#include "platform/ui/theme/theme_cross_fade.h"
#include "platform/ui/theme/theme_data.h"
#include "platform/ui/theme/tonal_palette.h"
#include "platform/ui/theme/widget_css.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"

namespace quorlen::ui {
namespace {

using namespace std::chrono_literals;

// Six digits give an opaque colour. Eight put the alpha first, so #80FF0050 is alpha 0x80 with red
// 0xFF. Five or seven digits, a missing hash, a letter beyond F and a leading space all give no
// colour.
TEST(Color, ReadsHashHexColours) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> argb;
  };
  const Case cases[] = {
      {"#FF0050", 0xFFFF0050},  {"#ff0050", 0xFFFF0050},  {"#000000", 0xFF000000},      {"#80FF0050", 0x80FF0050},
      {"FF0050", std::nullopt}, {"#FF005", std::nullopt}, {"#FF00500", std::nullopt},   {"#GG0050", std::nullopt},
      {"", std::nullopt},       {"#", std::nullopt},      {"0xFFFF0050", std::nullopt}, {" #FF0050", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto color = Color::fromHex(c.text);
    ASSERT_EQ(color.has_value(), c.argb.has_value());
    if (color) {
      EXPECT_EQ(color->argb(), *c.argb);
    }
  }
}

TEST(Color, WritesCssWhateverTheLocale) {
  // A decimal comma locale must not leak into the CSS.
  const char* comma = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8");
  // With neither locale installed, setlocale changes nothing and the checks below run under the
  // numeric locale already in force.
  if (!comma) comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(Color(0xFFFF0050).css(), "rgba(255,0,80,1)");
  // 0x80 is 128, and 128 / 255 = 0.50196, written with three decimals. Full opacity is written as
  // a bare 1, while zero keeps its decimals.
  EXPECT_EQ(Color(0x80000000).css(), "rgba(0,0,0,0.502)");
  EXPECT_EQ(Color(0x00FFFFFF).css(), "rgba(255,255,255,0.000)");
  EXPECT_EQ(Color(0xFFFF0050).hex(), "#FF0050");
  // The locale belongs to the whole process, so later tests would otherwise inherit the decimal
  // comma.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(Color, MovesAnAccentJustFarEnoughToReadOnAFixedSurface) {
  struct Case {
    Color accent;
    Color background;
  };
  const Case cases[] = {
      {Color(0xFF9C27B0), Color(0xFF1E293B)},  // purple on slate: lightened
      {Color(0xFFF44336), Color(0xFF0F172A)},  // red on navy: lightened
      {Color(0xFFFFCA28), Color(0xFF1E1E1E)},  // amber on charcoal: readable already
      {Color(0xFFFFC107), Color(0xFFFFFFFF)},  // amber on white: darkened
      {Color(0x80E040FB), Color(0xFFF4F6FA)},  // keeps its own opacity
  };
  for (const Case& c : cases) {
    const Color moved = c.accent.readableAgainst(c.background);
    SCOPED_TRACE(c.accent.hex() + " on " + c.background.hex() + " -> " + moved.hex());
    // Contrast is measured on the opaque colour, since the last case has an alpha of 0x80. That
    // alpha must come through unchanged.
    EXPECT_GE(Color::contrast(moved.withAlpha(0xff), c.background), 4.5);
    EXPECT_EQ(moved.alpha(), c.accent.alpha());
    // An accent that already reads well has to come back exactly as it was, not merely close to
    // it.
    if (Color::contrast(c.accent.withAlpha(0xff), c.background) >= 4.5) {
      EXPECT_EQ(moved, c.accent);
    }
    // Toward white on a dark surface, toward black on a light one.
    const bool darkSurface = c.background.luminance() < 0.18;
    // An unchanged accent has equal luminance, which makes the left side true. A case that is
    // readable from the start therefore fits this table only with a dark background, as amber on
    // charcoal does.
    EXPECT_EQ(moved.luminance() >= c.accent.luminance(), darkSurface);
  }
}

TEST(ColorScheme, KeepsTheProductsFixedColoursAndOverrides) {
  const Color seed(0xFFFF0050);
  ColorScheme light = ColorSchemeBuilder(seed, Brightness::Light).build();
  EXPECT_EQ(light.background, Color(0xFFF4F6FA));
  EXPECT_EQ(light.surface, Color(0xFFFFFFFF));
  EXPECT_EQ(light.onSurface, Color(0xFF1E293B));
  ColorScheme dark = ColorSchemeBuilder(seed, Brightness::Dark).build();
  EXPECT_EQ(dark.background, Color(0xFF000000));
  EXPECT_EQ(dark.surface, Color(0xFF121212));
  EXPECT_EQ(dark.onSurface, Color(0xFFFFFFFF));

  // Replacing the page background, even with a nearly black one in a light scheme, must leave the
  // roles derived from the seed alone.
  ColorScheme custom = ColorSchemeBuilder(seed, Brightness::Light).pageBackground(Color(0xFF101010)).build();
  EXPECT_EQ(custom.background, Color(0xFF101010));
  EXPECT_EQ(custom.primary, light.primary);
}

TEST(ColorScheme, DerivesReadableRolesThatKeepTheSeedsHue) {
  // Grey and white have almost no chroma, so the hue check further down passes them by. The
  // contrast checks still run for all seven seeds in both brightnesses.
  const std::uint32_t seeds[] = {0xFFFF0050, 0xFF6750A4, 0xFF00B0FF, 0xFFFFEB3B, 0xFF0B1F0B, 0xFF808080, 0xFFFFFFFF};
  for (std::uint32_t argb : seeds) {
    const Color seed(argb);
    SCOPED_TRACE(seed.hex());
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
      ColorScheme s = ColorSchemeBuilder(seed, b).build();
      EXPECT_GE(Color::contrast(s.primary, s.onPrimary), 4.5);
      EXPECT_GE(Color::contrast(s.primaryContainer, s.onPrimaryContainer), 4.5);
      EXPECT_GE(Color::contrast(s.error, s.onError), 4.5);
      EXPECT_GE(Color::contrast(s.inverseSurface, s.onInverseSurface), 4.5);
      EXPECT_GE(Color::contrast(s.surface, s.onSurface), 4.5);
      // Light schemes put the darker tone on the base role, dark ones the lighter.
      EXPECT_EQ(s.primary.luminance() < s.primaryContainer.luminance(), b == Brightness::Light);
    }
    auto seedLch = TonalPalette::toLch(seed);
    // Near grey, a tiny change of colour swings the hue widely, so hue is compared only for seeds
    // with enough chroma.
    if (seedLch.c > 20) {
      auto primary = TonalPalette::toLch(ColorSchemeBuilder(seed, Brightness::Light).build().primary);
      double diff = std::fabs(primary.h - seedLch.h);
      // Hue is an angle, so the shorter way round counts. Hues of 358 and 4 are 354 apart one way
      // and 6 the other, and the 6 is what has to stay under 12.
      EXPECT_LT(std::min(diff, 360 - diff), 12.0);
    }
  }
}

TEST(ThemeData, CssCarriesTheFixedColoursAndFonts) {
  const std::string light = ThemeData::light(Color(0xFFFF0050)).css();
  const std::string dark = ThemeData::dark(Color(0xFFFF0050)).css();
  EXPECT_NE(light.find("rgba(244,246,250,1)"), std::string::npos);  // page background
  EXPECT_NE(light.find("rgba(30,41,59,1)"), std::string::npos);     // on-surface
  EXPECT_NE(light.find("rgba(255,255,255,1)"), std::string::npos);  // surface
  EXPECT_NE(dark.find("rgba(0,0,0,1)"), std::string::npos);
  EXPECT_NE(dark.find("rgba(18,18,18,1)"), std::string::npos);
  // The dark surface colour must not turn up in the light sheet, which shows that each sheet
  // carries its own palette.
  EXPECT_EQ(light.find("rgba(18,18,18,1)"), std::string::npos);
  for (const std::string* css : {&light, &dark}) {
    // These are plain substring searches, so a change in quotes or spacing fails here even if the
    // CSS means the same.
    EXPECT_NE(css->find(R"(font-family: "Outfit", "Inter", "Roboto", sans-serif;)"), std::string::npos);
    for (const char* cls : {".filled", ".card", ".snackbar", ".dialog", ".bottom-sheet", ".scrim", ".headline-large"}) {
      EXPECT_NE(css->find(cls), std::string::npos) << cls;
    }
  }
}

// The dark theme's CSS on the screen, for one test.
struct DarkThemeOnScreen {
  DarkThemeOnScreen() {
    provider->load_from_data(ThemeData::dark(Color(0xFFFF0050)).css());
    // A provider on the screen reaches a widget as soon as it is made, before it has a parent or a
    // window. The entry test depends on that, because it reads the style of an entry that is not
    // yet in a window.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Without this, the dark rules would stay on the screen for the tests that run later in the same
  // process.
  ~DarkThemeOnScreen() { Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), provider); }
  Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
};

// The theme names the mask of hidden text, so a new entry does not try
// GTK's candidates against the fonts; the shipped face draws it.
TEST(ThemeData, EntriesMadeUnderTheThemeMaskWithABullet) {
  ASSERT_TRUE(AppFonts::addDirectory(test::sourceDir() / "assets" / "fonts"));
  const DarkThemeOnScreen theme;
  Gtk::Entry entry;
  // What a new entry tries first: without it, GTK's own candidates.
  gunichar named = 0;
  // Reads the style property and not just the entry's final character. The value stays 0 if the
  // theme names no mask, so a bullet that GTK picked from its own candidates cannot pass for the
  // theme's.
  gtk_widget_style_get(GTK_WIDGET(entry.gobj()), "invisible-char", &named, nullptr);
  EXPECT_EQ(named, U'\u2022');
  EXPECT_EQ(entry.get_invisible_char(), U'\u2022');
  Gtk::Window window;
  window.add(entry);
  entry.set_visibility(false);
  entry.set_text("secret");
  window.show_all();
  test::pumpPending();
  EXPECT_EQ(entry.get_invisible_char(), U'\u2022');
  // With visibility off, the layout holds the mask characters and not the word that was set. The
  // font of its first run is therefore the face that draws the bullets.
  PangoLayoutIter* iter = pango_layout_get_iter(entry.get_layout()->gobj());
  PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
  ASSERT_NE(run, nullptr);
  // The description is a new copy that the caller must free, while the run still belongs to the
  // layout.
  PangoFontDescription* described = pango_font_describe(run->item->analysis.font);
  EXPECT_STREQ(pango_font_description_get_family(described), "Outfit");
  pango_font_description_free(described);
  pango_layout_iter_free(iter);
}

// Runs of a laid-out label: its text and the family Pango chose for it.
std::vector<std::pair<std::string, std::string>> fontRuns(Gtk::Label& label) {
  std::vector<std::pair<std::string, std::string>> runs;
  PangoLayout* layout = label.get_layout()->gobj();
  const char* text = pango_layout_get_text(layout);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    // A null run marks the end of a line. In a do-while loop, continue jumps to the condition, so
    // the iterator still moves on.
    if (!run) continue;
    PangoFontDescription* described = pango_font_describe(run->item->analysis.font);
    // Offset and length count bytes of the UTF-8 text, not characters, so an emoji of four bytes
    // is copied whole.
    runs.emplace_back(std::string(text + run->item->offset, run->item->length),
                      pango_font_description_get_family(described));
    pango_font_description_free(described);
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  return runs;
}

TEST(AppFonts, DigitsAreDrawnWithTheShippedTextFaceAndEmojiWithTheEmojiFace) {
  ASSERT_TRUE(AppFonts::addDirectory(test::sourceDir() / "assets" / "fonts"));
  Gtk::Window window;
  // One text mixes accented letters, digits, punctuation and an emoji, so Pango has to choose a
  // face for each kind and split the line into runs.
  Gtk::Label label("Faltam 0 vídeos. nr12 · 79% 🎉");
  window.add(label);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(ThemeData::light(Color(0xFFFF0050)).css());
  // Added to this label's own context, so the rules do not reach other widgets and need no
  // removal.
  label.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  window.show_all();
  test::pumpPending();
  // Without these flags the loop below would also pass on a label that produced no runs, or whose
  // digits or emoji had been lost.
  bool sawDigits = false, sawEmoji = false;
  for (const auto& [text, family] : fontRuns(label)) {
    SCOPED_TRACE(text);
    if (text.find("🎉") != std::string::npos) {
      sawEmoji = true;
      EXPECT_EQ(family, "Noto Color Emoji");
    } else {
      sawDigits = sawDigits || text.find_first_of("0123456789") != std::string::npos;
      EXPECT_EQ(family, "Outfit");
    }
  }
  EXPECT_TRUE(sawDigits);
  EXPECT_TRUE(sawEmoji);
}

// Hashes and certificates are set in the stock monospace class: under the
// theme's own face rule, each character still takes the same width.
TEST(AppFonts, TheMonospaceClassKeepsAFixedWidthFaceUnderTheTheme) {
  ASSERT_TRUE(AppFonts::addDirectory(test::sourceDir() / "assets" / "fonts"));
  const DarkThemeOnScreen theme;
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label narrow("iiiiiiii"), wide("WWWWWWWW");
  for (Gtk::Label* label : {&narrow, &wide}) {
    label->get_style_context()->add_class("monospace");
    box.pack_start(*label);
  }
  window.add(box);
  window.show_all();
  test::pumpPending();
  int narrowWidth = 0, wideWidth = 0, height = 0;
  narrow.get_layout()->get_pixel_size(narrowWidth, height);
  wide.get_layout()->get_pixel_size(wideWidth, height);
  // Both labels hold eight characters, so equal widths mean equal advances. In a proportional face
  // the row of W would come out wider than the row of i.
  EXPECT_EQ(narrowWidth, wideWidth);
  // Equal widths alone do not tell which face was used, so the theme's own text face is ruled out
  // by name.
  EXPECT_NE(fontRuns(narrow).at(0).second, "Outfit");
}

TEST(ThemeController, GtkAcceptsTheCssForEverySchemeAndMode) {
  test::LogCapture log;
  // The steps pass through the four pairings of two modes and two seeds: light and dark with the
  // first seed, then dark and light with the second. The captured log is printed if GTK rejects a
  // rule.
  ThemeController theme(Color(0xFFFF0050), ThemeMode::Light);
  theme.setMode(ThemeMode::Dark);
  theme.setSeed(Color(0xFF00B0FF));
  theme.setMode(ThemeMode::Light);
  EXPECT_EQ(theme.cssErrors(), 0u) << log.joined();
}

TEST(ThemeController, SystemModeFollowsTheDesktopPreference) {
  auto settings = Gtk::Settings::get_default();
  // The preference is a process-wide setting, so it gets a known value before the controller is
  // constructed.
  settings->property_gtk_application_prefer_dark_theme() = false;
  ThemeController theme(Color(0xFFFF0050), ThemeMode::System);
  int changes = 0;
  auto listener = theme.addListener([&] { ++changes; });
  EXPECT_FALSE(theme.isDark());
  settings->property_gtk_application_prefer_dark_theme() = true;
  // No pumping is needed: the settings object notifies while the property is being set, so the
  // controller has already switched.
  EXPECT_TRUE(theme.isDark());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(theme.appliedCss(), theme.dark().css());
  theme.setMode(ThemeMode::Light);  // an explicit choice wins
  EXPECT_EQ(theme.appliedCss(), theme.light().css());
  settings->property_gtk_application_prefer_dark_theme() = false;
  // One change came from the desktop preference and one from setMode. The last flip of the
  // preference adds none, because the light mode was chosen explicitly, and it leaves the setting
  // off for later tests.
  EXPECT_EQ(changes, 2);
}

// Takes a grey from 0 to 1 and sets the three channels alike, so a single channel is enough to
// read it back: 0 gives 0 and 1 gives 255.
Cairo::RefPtr<Cairo::ImageSurface> solid(double grey) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 4, 4);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(grey, grey, grey);
  cr->paint();
  return surface;
}

int greyAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  // Cairo may still hold drawing back, so the surface is flushed before its bytes are read
  // directly.
  surface->flush();
  return surface->get_data()[surface->get_stride() + 4 + 1];  // green of pixel (1, 1)
}

TEST(ThemeCrossFade, BlendsTheOldLookOutAlongTheFrameTimes) {
  // Frame times are in microseconds while the duration is in milliseconds, so this fade runs from
  // 5'000'000 to 5'200'000.
  const std::int64_t start = 5'000'000;         // frame clocks count from any origin
  ThemeCrossFade fade(solid(0), start, 200ms);  // the old look: black

  struct Case {
    std::int64_t atUs;
    double opacity;
    int grey;  // black fading out over the new look, white
  };
  // The fade is linear and held at both ends. After 50'000 of 200'000 the old look keeps 1 - 0.25
  // = 0.75 of its opacity, and white shows through with 0.25 * 255 = 63.75, about 64. Times before
  // the start count as the start, and times after the end as the end.
  const Case cases[] = {
      {start - 16'000, 1, 0},     {start, 1, 0},
      {start + 50'000, 0.75, 64}, {start + 100'000, 0.5, 128},
      {start + 200'000, 0, 255},  {start + 350'000, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atUs - start);
    EXPECT_DOUBLE_EQ(fade.opacityAt(c.atUs), c.opacity);
    EXPECT_EQ(fade.finishedAt(c.atUs), c.opacity == 0);
    // A fresh white surface for each case, since painting over the previous result would add up
    // the black.
    auto screen = solid(1);
    fade.paintOver(Cairo::Context::create(screen), c.atUs);
    // Blending in eight-bit channels rounds, so one step either way is accepted.
    EXPECT_NEAR(greyAt(screen), c.grey, 1);
  }
  // A fade of no length has to be over at its very first moment and not hold the old look for a
  // frame.
  ThemeCrossFade instant(solid(0), start, 0ms);
  EXPECT_TRUE(instant.finishedAt(start));
}

// A shown window whose label hosts the theme animation.
class ThemeAnimationTest : public ::testing::Test {
 protected:
  ThemeAnimationTest() {
    // The controller fades only while this process-wide setting is on. The destructor turns it off
    // again for the tests that follow.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    window.add(host);
    window.set_default_size(200, 100);
    window.show_all();
    // A host that is not mapped makes the controller change at once, so the fade tests must not
    // begin before the window is on screen.
    EXPECT_TRUE(test::pumpUntil([&] { return host.get_mapped(); }, 120s));
  }
  ~ThemeAnimationTest() override { Gtk::Settings::get_default()->property_gtk_enable_animations() = false; }

  Gtk::Window window;
  Gtk::Label host{"host"};
};

TEST_F(ThemeAnimationTest, FadesFromTheOldLookAndEndsOnTheTarget) {
  ThemeController theme(Color(0xFFFF0050), ThemeMode::Light);
  theme.animateOn(host, 200ms);
  int changes = 0;
  auto listener = theme.addListener([&] { ++changes; });
  std::vector<Color> backgrounds;  // the window's page background on each frame
  auto recorder = window.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        // Runs ahead of the default drawing and returns false, so the window still draws itself
        // and the handler only takes a sample.
        backgrounds.push_back(computedBackground(window));
        return false;
      },
      false);

  theme.setMode(ThemeMode::Dark);
  // The mode is the new one at once; the old look stays until the next frame captured it.
  EXPECT_TRUE(theme.isDark());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(theme.animating());
  EXPECT_EQ(theme.appliedCss(), theme.light().css());

  ASSERT_TRUE(test::pumpUntil([&] { return !theme.animating(); }, 120s));
  // Ends the sampling here, because the changes in the second half pass through other states that
  // the check below is not about.
  recorder.disconnect();
  EXPECT_EQ(theme.appliedCss(), theme.dark().css());
  EXPECT_EQ(changes, 1);
  // GTK restyled once: the widgets went from the old colours straight to the new ones.
  ASSERT_FALSE(backgrounds.empty());
  for (const Color& background : backgrounds) {
    EXPECT_TRUE(background == Color(0xFFF4F6FA) || background == Color(0xFF000000)) << background.hex();
  }

  // A change during a fade, and another before its first frame: the last one wins.
  theme.setMode(ThemeMode::Light);
  // The target CSS goes on once the old look has been captured, which is before the fade ends.
  // Waiting for that, and not for the end of the animation, places the next changes in the middle
  // of a running fade.
  ASSERT_TRUE(test::pumpUntil([&] { return theme.appliedCss() == theme.light().css(); }, 120s));
  theme.setMode(ThemeMode::Dark);
  theme.setSeed(Color(0xFF00B0FF));
  theme.setMode(ThemeMode::Light);
  EXPECT_TRUE(theme.animating());
  ASSERT_TRUE(test::pumpUntil([&] { return !theme.animating(); }, 120s));
  // Compared with theme data built here from scratch, so the last mode and the last seed must both
  // have arrived, although they were set in separate calls.
  EXPECT_EQ(theme.appliedCss(), ThemeData::light(Color(0xFF00B0FF)).css());
  EXPECT_EQ(theme.cssErrors(), 0u);
}

TEST_F(ThemeAnimationTest, ChangesAtOnceWhenNoFrameCanShowTheAnimation) {
  auto settings = Gtk::Settings::get_default();
  // The first three rule a fade out before the change is made. The next two take the host away
  // while a fade is waiting to start. The last replaces a waiting fade with an immediate change.
  enum class When {
    HostHidden,
    AnimationsOff,
    ZeroDuration,
    HostUnmappedDuringChange,
    HostDestroyedDuringChange,
    // A look that comes with new content, over a fade that has not started.
    SetInstantly
  };
  for (When when : {When::HostHidden, When::AnimationsOff, When::ZeroDuration, When::HostUnmappedDuringChange,
                    When::HostDestroyedDuringChange, When::SetInstantly}) {
    SCOPED_TRACE(int(when));
    ThemeController theme(Color(0xFFFF0050), ThemeMode::Light);
    // Each round gets its own host and window, since one round destroys the host and another hides
    // the window.
    auto ownHost = std::make_unique<Gtk::Label>("own host");
    Gtk::Window ownWindow;
    ownWindow.add(*ownHost);
    if (when != When::HostHidden) {
      ownWindow.show_all();
      ASSERT_TRUE(test::pumpUntil([&] { return ownHost->get_mapped(); }, 120s));
    }
    theme.animateOn(*ownHost, when == When::ZeroDuration ? 0ms : 200ms);
    // Set after animateOn, so the controller has to look at the setting when the change comes and
    // not when it was given its host.
    settings->property_gtk_enable_animations() = when != When::AnimationsOff;

    int changes = 0;
    auto listener = theme.addListener([&] { ++changes; });
    if (when == When::SetInstantly) {
      theme.setSeed(Color(0xFF00B0FF));
      EXPECT_TRUE(theme.animating());
      theme.setInstantly(Color(0xFF00C853), ThemeMode::Dark);
      // Listeners hear of both calls, the seed change whose fade never ran and the instant one
      // that replaced it.
      EXPECT_EQ(changes, 2);
      EXPECT_EQ(theme.seed(), Color(0xFF00C853));
    } else {
      theme.setMode(ThemeMode::Dark);
    }
    if (when == When::HostUnmappedDuringChange) {
      EXPECT_TRUE(theme.animating());
      ownWindow.hide();
    } else if (when == When::HostDestroyedDuringChange) {
      EXPECT_TRUE(theme.animating());
      // Destroys the host while the controller is still set to animate on it, so the controller
      // must let go of it and apply the new look by itself.
      ownHost.reset();
    }
    // Nothing is pumped between the change and this check, so the fade must have been dropped and
    // the final CSS applied within the calls above.
    EXPECT_FALSE(theme.animating());
    EXPECT_EQ(theme.appliedCss(), theme.dark().css());
    settings->property_gtk_enable_animations() = true;
  }
}

// The controllers in these tests are given no host to animate on, so the CSS changes at once and
// the waiting is only for GTK to restyle the widgets.
class ThemeSwitchTest : public ShellTest {};

TEST_F(ThemeSwitchTest, SwitchingModeOrSeedRestylesOpenPagesAndKeepsTheStack) {
  ThemeController theme(Color(0xFFFF0050), ThemeMode::Light);
  int changes = 0;
  auto listener = theme.addListener([&] { ++changes; });

  nav().push(page("home"), named("home"));
  Route& top = nav().push(page("details"), named("details"));
  auto& box = dynamic_cast<Gtk::Box&>(top.page());
  // The page from the fixture has its label first and its button last. Both are kept as pointers,
  // so the later checks look at the same widgets and not at rebuilt ones.
  auto* label = box.get_children().front();
  auto* button = box.get_children().back();
  button->get_style_context()->add_class("filled");

  // Styles are recomputed on the next frames.
  auto styledAs = [&](Color text, Color page, Color filledButton) {
    // The three colours must match in the same moment, so a state with only some widgets restyled
    // does not count.
    return test::pumpUntil(
        [&] {
          return computedColor(*label) == text && computedBackground(window) == page &&
                 computedBackground(*button) == filledButton;
        },
        2s);
  };
  EXPECT_TRUE(styledAs(Color(0xFF1E293B), Color(0xFFF4F6FA), theme.light().scheme().primary));

  theme.setMode(ThemeMode::Dark);
  EXPECT_TRUE(styledAs(Color(0xFFFFFFFF), Color(0xFF000000), theme.dark().scheme().primary));

  // Taken as a copy, because the scheme it comes from is replaced when the seed changes.
  const Color oldPrimary = theme.dark().scheme().primary;
  theme.setSeed(Color(0xFF00B0FF));
  // If both seeds gave the same primary, the check on the next line would pass on the old style.
  EXPECT_NE(theme.dark().scheme().primary, oldPrimary);
  EXPECT_TRUE(styledAs(Color(0xFFFFFFFF), Color(0xFF000000), theme.dark().scheme().primary));

  EXPECT_EQ(changes, 2);
  EXPECT_EQ(nav().routeNames(), (std::vector<std::string>{"home", "details"}));
  EXPECT_EQ(nav().top(), &top);
  // The route and its page are compared by address: a restyle that rebuilt the page would keep the
  // names but fail here.
  EXPECT_EQ(&top.page(), &box);
}

// The rules are parsed once; a change of scheme or seed replaces the
// palette, and every role's colour reaches the widgets that wear it,
// including widgets whose own CSS names the theme's colours.
TEST_F(ThemeSwitchTest, ColourChangesReplaceOnlyThePaletteAndReachEveryRole) {
  ThemeController theme(Color(0xFFFF0050), ThemeMode::Light);
  Route& top = nav().push(page("roles"), named("roles"));
  auto& box = dynamic_cast<Gtk::Box&>(top.page());
  enum class Paint { Text, Background };
  struct Role {
    const char* name;
    Gtk::Widget* widget;
    Paint paint;
    Color (*colour)(const ColorScheme&);
  };
  // The class name doubles as the label's text. The widget is managed, so the box it is packed
  // into owns it.
  auto labelWith = [&](const char* cls) {
    auto* label = Gtk::make_managed<Gtk::Label>(cls);
    label->get_style_context()->add_class(cls);
    box.pack_start(*label);
    return label;
  };
  auto buttonWith = [&](const char* cls) {
    auto* button = Gtk::make_managed<Gtk::Button>(cls);
    button->get_style_context()->add_class(cls);
    box.pack_start(*button);
    return button;
  };
  auto* card = Gtk::make_managed<Gtk::Box>();
  card->get_style_context()->add_class("card");
  box.pack_start(*card);
  auto* ownCss = Gtk::make_managed<Gtk::Label>("own CSS");
  // These names are resolved through the theme's palette, so the widget's own rule must change
  // colour with it although the rule is never written again.
  addWidgetCss(*ownCss, "* { color: @theme_fg_color; background-color: @theme_base_color; }");
  box.pack_start(*ownCss);
  // Each role pairs a widget with a function that picks the expected colour from a scheme. The
  // lambdas capture nothing, so they convert to plain function pointers, and they are given the
  // scheme in force at each step.
  const Role roles[] = {
      {"page", &window, Paint::Background, [](const ColorScheme& s) { return s.background; }},
      {"muted", labelWith("muted"), Paint::Text, [](const ColorScheme& s) { return s.onSurfaceVariant; }},
      {"primary-text", labelWith("primary-text"), Paint::Text, [](const ColorScheme& s) { return s.primary; }},
      {"error-text", labelWith("error-text"), Paint::Text, [](const ColorScheme& s) { return s.error; }},
      {"filled", buttonWith("filled"), Paint::Background, [](const ColorScheme& s) { return s.primary; }},
      {"tonal", buttonWith("tonal"), Paint::Background, [](const ColorScheme& s) { return s.secondaryContainer; }},
      {"danger", buttonWith("danger"), Paint::Background, [](const ColorScheme& s) { return s.error; }},
      {"card", card, Paint::Background, [](const ColorScheme& s) { return s.surface; }},
      {"own CSS text", ownCss, Paint::Text, [](const ColorScheme& s) { return s.onBackground; }},
      {"own CSS background", ownCss, Paint::Background, [](const ColorScheme& s) { return s.surface; }},
  };
  box.show_all();
  auto drawn = [](const Role& role) {
    return role.paint == Paint::Text ? computedColor(*role.widget) : computedBackground(*role.widget);
  };

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // The first step changes nothing, so the scheme the controller started with is checked in the
  // same way as the later ones.
  const Step steps[] = {
      {"start", [] {}},
      {"dark", [&] { theme.setMode(ThemeMode::Dark); }},
      {"new seed", [&] { theme.setSeed(Color(0xFF00B0FF)); }},
      {"both at once", [&] { theme.setInstantly(Color(0xFF00C853), ThemeMode::Light); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Fetched after the change, since the current scheme is a different one once the mode or seed
    // has moved.
    const ColorScheme& scheme = theme.current().scheme();
    // Styles are recomputed on the next frames.
    EXPECT_TRUE(test::pumpUntil([&] {
      return std::all_of(std::begin(roles), std::end(roles),
                         [&](const Role& role) { return drawn(role) == role.colour(scheme); });
    }));
    // The wait above only says that something did not match. This pass repeats the comparison so
    // that a failure names the role and shows both colours.
    for (const Role& role : roles) {
      EXPECT_EQ(drawn(role).hex(), role.colour(scheme).hex()) << role.name;
    }
    // Still one after each step: the rules were loaded when the controller was set up, and a
    // change of mode or seed must not load them again.
    EXPECT_EQ(theme.ruleSheetLoads(), 1u);
  }
  EXPECT_EQ(theme.cssErrors(), 0u);
}

// Accent texts on the scheme's surfaces, and buttons of their own colour on
// the fixed dark panels, read at 3:1 in both schemes and follow a switch of
// scheme without being rebuilt.
TEST_F(ThemeSwitchTest, AccentTextsReadInBothSchemesAndFollowASwitch) {
  ThemeController theme(Color(0xFF1E5EFF), ThemeMode::Light);
  Route& top = nav().push(page("accents"), named("accents"));
  auto& box = dynamic_cast<Gtk::Box&>(top.page());
  const Color accents[] = {Color(0xFFFFC107), Color(0xFFFFA000), Color(0xFF4CAF50), Color(0xFFE040FB),
                           Color(0xFF00E5FF), Color(0xFFF57C00), Color(0xFF9E9E9E), Color(0xFFC0C0C0)};
  std::vector<Gtk::Label*> inked;
  for (const Color& accent : accents) {
    auto* label = Gtk::make_managed<Gtk::Label>(accent.hex());
    // Written once for each label and not touched again, so the ink has to follow the mode through
    // the theme alone.
    addWidgetCss(*label, "* { color: " + inkCss(accent) + "; }");
    box.pack_start(*label);
    inked.push_back(label);
  }
  // A dark panel of the console: a button that sets its own colour keeps it
  // on its label; one that does not gets the panel's text colour.
  auto* panel = Gtk::make_managed<Gtk::Box>();
  panel->get_style_context()->add_class("on-dark");
  addWidgetCss(*panel, "* { background-color: #1E293B; }");
  auto* own = Gtk::make_managed<Gtk::Button>("24h");
  addWidgetCss(*own, "* { background: #00E5FF; color: black; }");
  auto* plain = Gtk::make_managed<Gtk::Button>("6h");
  addWidgetCss(*plain, "* { background: #0F172A; }");
  panel->pack_start(*own);
  panel->pack_start(*plain);
  box.pack_start(*panel);
  box.show_all();

  // The return to light checks that a switch works in both directions and that nothing of the dark
  // scheme stays behind.
  for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark, ThemeMode::Light}) {
    theme.setMode(mode);
    const Color page = (mode == ThemeMode::Dark ? theme.dark() : theme.light()).scheme().background;
    // Styles are recomputed on the next frames.
    ASSERT_TRUE(test::pumpUntil([&] { return computedBackground(window) == page; }));
    for (Gtk::Label* label : inked) {
      EXPECT_GE(Color::contrast(computedColor(*label), page), 3.0)
          << label->get_text() << (mode == ThemeMode::Dark ? " dark" : " light");
    }
    // The text is drawn by the label inside the button, so the colour is read there. A theme rule
    // aimed at labels could override what the button sets for itself.
    EXPECT_EQ(computedColor(*own->get_child()), Color(0xFF000000));
    // This button sets a background but no text colour, so its label is measured against that
    // background and not against the page.
    EXPECT_GE(Color::contrast(computedColor(*plain->get_child()), Color(0xFF0F172A)), 4.5);
  }
}

// The empty part of a level bar (the billing page's usage) is the scheme's
// track, not the stock theme's white, in both schemes.
TEST_F(ThemeSwitchTest, LevelBarsShowTheSchemesTrackWhereEmpty) {
  ThemeController theme(Color(0xFF1E5EFF), ThemeMode::Light);
  Route& top = nav().push(page("bars"), named("bars"));
  auto& box = dynamic_cast<Gtk::Box&>(top.page());
  auto* bar = Gtk::make_managed<Gtk::LevelBar>();
  bar->set_min_value(0);
  bar->set_max_value(1);
  // A quarter full, so most of the bar's length shows the empty track.
  bar->set_value(0.25);
  bar->set_size_request(200, 12);
  box.pack_start(*bar, Gtk::PACK_SHRINK);
  box.show_all();

  // The controller starts out light, so beginning with dark makes both rounds a real switch.
  for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    theme.setMode(mode);
    const ColorScheme& scheme = (mode == ThemeMode::Dark ? theme.dark() : theme.light()).scheme();
    ASSERT_TRUE(test::pumpUntil([&] { return computedBackground(window) == scheme.background && bar->get_mapped(); }));
    // Lets pending layout finish, so the size read next is the one the bar is drawn with.
    test::pumpPending();
    const int width = bar->get_allocated_width(), height = bar->get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    // Draws the bar alone onto an image of its own size, so the pixel can be read without the rest
    // of the window.
    gtk_widget_draw(GTK_WIDGET(bar->gobj()), Cairo::Context::create(surface)->cobj());
    surface->flush();
    // Three quarters along, in the middle: the empty part, inside its border.
    const unsigned char* pixel = surface->get_data() + (height / 2) * surface->get_stride() + (width * 3 / 4) * 4;
    // On a little-endian machine an ARGB32 pixel lies in memory as blue, green, red, alpha, hence
    // the reversed indices. The alpha is taken as full and not read.
    const Color drawn = Color::fromArgb(255, pixel[2], pixel[1], pixel[0]);
    for (auto [got, want] : {std::pair{drawn.red(), scheme.surfaceVariant.red()},
                             {drawn.green(), scheme.surfaceVariant.green()},
                             {drawn.blue(), scheme.surfaceVariant.blue()}}) {
      // The tolerance of 3 applies to each channel separately, and the message gives both whole
      // colours and the scheme.
      EXPECT_NEAR(got, want, 3) << drawn.hex() << " drawn, " << scheme.surfaceVariant.hex() << " wanted"
                                << (mode == ThemeMode::Dark ? " (dark)" : " (light)");
    }
  }
}

}  // namespace
}  // namespace quorlen::ui
