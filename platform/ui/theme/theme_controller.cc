#include "platform/ui/theme/theme_controller.h"

#include <algorithm>
#include <cctype>

#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include "platform/log/log.h"

namespace quorlen::ui {

ThemeController::ThemeController(Color seed, ThemeMode mode)
    : ThemeController(seed, mode, Gdk::Screen::get_default()) {}

ThemeController::ThemeController(Color seed, ThemeMode mode, Glib::RefPtr<Gdk::Screen> screen)
    : seed_(seed), mode_(mode), light_(ThemeData::light(seed)), dark_(ThemeData::dark(seed)), screen_(screen) {
  if (screen_) {
    provider_ = Gtk::CssProvider::create();
    provider_->signal_parsing_error().connect(
        [this](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
          ++cssErrors_;
          log::warning("Theme CSS error at line " + std::to_string(section ? section->get_start_line() + 1 : 0) + ": " +
                       error.what().raw());
        });
    Gtk::StyleContext::add_provider_for_screen(screen_, provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (auto settings = Gtk::Settings::get_for_screen(screen_)) {
      auto onSystemChange = [this] {
        if (mode_ == ThemeMode::System) {
          apply();
          notifyListeners();
        }
      };
      preferDarkChanged_ =
          settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(onSystemChange);
      themeNameChanged_ = settings->property_gtk_theme_name().signal_changed().connect(onSystemChange);
    }
  }
  apply();
}

ThemeController::~ThemeController() {
  preferDarkChanged_.disconnect();
  themeNameChanged_.disconnect();
  if (screen_ && provider_) Gtk::StyleContext::remove_provider_for_screen(screen_, provider_);
}

void ThemeController::setMode(ThemeMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  apply();
  notifyListeners();
}

void ThemeController::setSeed(Color seed) {
  if (seed == seed_) return;
  seed_ = seed;
  light_ = ThemeData::light(seed);
  dark_ = ThemeData::dark(seed);
  apply();
  notifyListeners();
}

bool ThemeController::isDark() const {
  switch (mode_) {
    case ThemeMode::Light:
      return false;
    case ThemeMode::Dark:
      return true;
    case ThemeMode::System:
      return systemPrefersDark();
  }
  return false;
}

bool ThemeController::systemPrefersDark() const {
  if (!screen_) return false;
  auto settings = Gtk::Settings::get_for_screen(screen_);
  if (!settings) return false;
  if (settings->property_gtk_application_prefer_dark_theme().get_value()) return true;
  std::string name = settings->property_gtk_theme_name().get_value();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return name.ends_with("-dark") || name.ends_with(":dark");
}

void ThemeController::apply() {
  appliedCss_ = current().css();
  if (!provider_) return;
  try {
    provider_->load_from_data(appliedCss_);
  } catch (const Glib::Error& error) {
    log::warning(std::string("Theme CSS rejected: ") + error.what().raw());
  }
}

}  // namespace quorlen::ui
