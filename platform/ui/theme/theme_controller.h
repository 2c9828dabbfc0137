#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <cairomm/context.h>
#include <gdkmm/frameclock.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

#include "platform/ui/state/change_notifier.h"
#include "platform/ui/theme/theme_cross_fade.h"
#include "platform/ui/theme/theme_data.h"

namespace quorlen::ui {

enum class ThemeMode { System, Light, Dark };

// Owns the app's style providers on a screen: the theme's rules, parsed
// once, and its palette of named colours. Changing the mode or the seed
// swaps the palette in place: every open window, page and dialog is
// restyled at once and no widget is rebuilt, so the page stack stays as it
// is. Notifies its listeners after each change that took effect.
//
// Once given an animation host, later changes cross-fade on the host: the
// next frame captures the old look, the new CSS is loaded, and the old look
// fades out over the duration on the host's frame clock. The mode, seed and
// current() change at once. A change is instant while the host is not on
// screen or the desktop turned animations off (gtk-enable-animations).
class ThemeController : public ChangeNotifier {
 public:
  // Installs on the default screen; without a display it only computes.
  explicit ThemeController(Color seed = ThemeData::kDefaultSeed, ThemeMode mode = ThemeMode::System);
  ThemeController(Color seed, ThemeMode mode, Glib::RefPtr<Gdk::Screen> screen);
  ~ThemeController() override;

  void setMode(ThemeMode mode);
  void setSeed(Color seed);
  // Both at once and never cross-faded: for a look that arrives with new
  // content (the first page after the splash), where there is no old look of
  // that content to fade from. A fade in progress ends.
  void setInstantly(Color seed, ThemeMode mode);
  ThemeMode mode() const { return mode_; }
  Color seed() const { return seed_; }

  bool isDark() const;
  const ThemeData& light() const { return light_; }
  const ThemeData& dark() const { return dark_; }
  const ThemeData& current() const { return isDark() ? dark_ : light_; }

  // Unmapping or destroying the host ends a running change at once. A zero
  // duration turns animation off.
  void animateOn(Gtk::Widget& host, std::chrono::milliseconds duration);
  // A change waits for its first frame or is fading in.
  bool animating() const { return pending_ || fade_.has_value(); }

  // The palette and the rules on screen.
  std::string appliedCss() const { return appliedPalette_ + appliedRules_; }
  // How often the rules were parsed: once, as colours change in the palette.
  unsigned ruleSheetLoads() const { return ruleSheetLoads_; }
  // CSS errors reported by GTK while loading (logged as well).
  unsigned cssErrors() const { return cssErrors_; }

 private:
  void apply();
  bool canAnimate() const;
  bool onHostDrawn(const Cairo::RefPtr<Cairo::Context>& cr);
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  // Puts the current target's palette (and rules, once) in the providers.
  void loadTarget();
  bool rulesApplied() const;
  // Puts the target's colours on screen at once.
  void finishNow();
  void releaseHost();
  static void* onHostDestroyed(void* data);
  bool systemPrefersDark() const;

  Color seed_;
  ThemeMode mode_;
  ThemeData light_;
  ThemeData dark_;
  Glib::RefPtr<Gdk::Screen> screen_;
  Glib::RefPtr<Gtk::CssProvider> rules_;
  Glib::RefPtr<Gtk::CssProvider> palette_;
  std::string appliedRules_;
  std::vector<std::string> appliedFonts_;
  std::string appliedPalette_;
  unsigned ruleSheetLoads_ = 0;
  unsigned cssErrors_ = 0;
  Gtk::Widget* host_ = nullptr;
  std::chrono::milliseconds duration_{0};
  // Set by a change until the host's next frame captures the old look.
  bool pending_ = false;
  bool capturing_ = false;
  std::optional<ThemeCrossFade> fade_;
  guint tickId_ = 0;
  sigc::connection hostUnmapped_;
  sigc::connection hostDrawn_;
  sigc::connection preferDarkChanged_;
  sigc::connection themeNameChanged_;
};

}  // namespace quorlen::ui
