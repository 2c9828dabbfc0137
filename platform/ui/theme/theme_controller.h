#pragma once

#include <string>

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>

#include "platform/ui/state/change_notifier.h"
#include "platform/ui/theme/theme_data.h"

namespace quorlen::ui {

enum class ThemeMode { System, Light, Dark };

// Owns the app's one style provider on a screen. Changing the mode or the
// seed swaps its CSS in place: every open window, page and dialog is
// restyled at once and no widget is rebuilt, so the page stack stays as it
// is. Notifies its listeners after each change that took effect.
class ThemeController : public ChangeNotifier {
 public:
  // Installs on the default screen; without a display it only computes.
  explicit ThemeController(Color seed = ThemeData::kDefaultSeed, ThemeMode mode = ThemeMode::System);
  ThemeController(Color seed, ThemeMode mode, Glib::RefPtr<Gdk::Screen> screen);
  ~ThemeController() override;

  void setMode(ThemeMode mode);
  void setSeed(Color seed);
  ThemeMode mode() const { return mode_; }
  Color seed() const { return seed_; }

  bool isDark() const;
  const ThemeData& light() const { return light_; }
  const ThemeData& dark() const { return dark_; }
  const ThemeData& current() const { return isDark() ? dark_ : light_; }

  const std::string& appliedCss() const { return appliedCss_; }
  // CSS errors reported by GTK while loading (logged as well).
  unsigned cssErrors() const { return cssErrors_; }

 private:
  void apply();
  bool systemPrefersDark() const;

  Color seed_;
  ThemeMode mode_;
  ThemeData light_;
  ThemeData dark_;
  Glib::RefPtr<Gdk::Screen> screen_;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  std::string appliedCss_;
  unsigned cssErrors_ = 0;
  sigc::connection preferDarkChanged_;
  sigc::connection themeNameChanged_;
};

}  // namespace quorlen::ui
