/*
 * Turns a seed colour and a mode into CSS held by two providers on a screen, and swaps it while
 * the program runs. setMode() and setSeed() store the new target and call apply(), which loads it
 * at once or leaves it pending for the host's next draw. That draw captures the old look, loads
 * the new CSS and starts a fade, which onTick() drives to its end. finishNow() cuts this short,
 * for instance when the host is unmapped or released. The applied strings and fonts record what
 * was last loaded, so loadTarget() skips a sheet that has not changed.
 */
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
    auto onParsingError = [this](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
      ++cssErrors_;
      log::warning("Theme CSS error at line " + std::to_string(section ? section->get_start_line() + 1 : 0) + ": " +
                   error.what().raw());
    };
    rules_ = Gtk::CssProvider::create();
    palette_ = Gtk::CssProvider::create();
    rules_->signal_parsing_error().connect(onParsingError);
    palette_->signal_parsing_error().connect(onParsingError);
    // Filled before they join the screen: each change of a screen's provider
    // restyles every window on it.
    loadTarget();
    Gtk::StyleContext::add_provider_for_screen(screen_, rules_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::StyleContext::add_provider_for_screen(screen_, palette_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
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
  // No host is set yet, so this takes the instant path. With a screen the sheets are already
  // loaded and nothing is parsed again; without one it fills the strings behind appliedCss().
  apply();
}

ThemeController::~ThemeController() {
  // Cleared before releaseHost(), whose finishNow() would otherwise load a pending target into
  // providers that are about to be removed.
  pending_ = false;
  fade_.reset();
  releaseHost();
  // The settings object belongs to the screen and can outlive this controller, whose pointer both
  // handlers hold.
  preferDarkChanged_.disconnect();
  themeNameChanged_.disconnect();
  if (screen_ && rules_) Gtk::StyleContext::remove_provider_for_screen(screen_, rules_);
  if (screen_ && palette_) Gtk::StyleContext::remove_provider_for_screen(screen_, palette_);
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

void ThemeController::setInstantly(Color seed, ThemeMode mode) {
  const bool changed = seed != seed_ || mode != mode_;
  // Both themes are rebuilt only for a new seed; a new mode just picks the other one.
  if (seed != seed_) {
    seed_ = seed;
    light_ = ThemeData::light(seed);
    dark_ = ThemeData::dark(seed);
  }
  mode_ = mode;
  // A pending change would load the old target's CSS: the new one replaces it.
  pending_ = false;
  // With nothing pending this only drops a running fade and asks for a redraw; the load that
  // follows brings in the new target.
  finishNow();
  loadTarget();
  if (changed) notifyListeners();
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
  // Lower case makes a theme called "Name-Dark" match "-dark". The unsigned char parameter matters
  // because tolower() is undefined for negative values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return name.ends_with("-dark") || name.ends_with(":dark");
}

void ThemeController::animateOn(Gtk::Widget& host, std::chrono::milliseconds duration) {
  releaseHost();
  host_ = &host;
  duration_ = duration;
  // Off screen no frame comes to finish the change.
  hostUnmapped_ = host.signal_unmap().connect([this] { finishNow(); });
  // After the host's own drawing, so the old look covers all of it.
  hostDrawn_ = host.signal_draw().connect(sigc::mem_fun(*this, &ThemeController::onHostDrawn), true);
  host.add_destroy_notify_callback(this, &ThemeController::onHostDestroyed);
}

void* ThemeController::onHostDestroyed(void* data) {
  auto* self = static_cast<ThemeController*>(data);
  // GTK drops the host's tick callbacks with it.
  self->tickId_ = 0;
  self->host_ = nullptr;
  self->hostUnmapped_.disconnect();
  self->hostDrawn_.disconnect();
  self->finishNow();
  return nullptr;
}

void ThemeController::releaseHost() {
  // Comes first, while host_ is still set, so that the host is redrawn without the old look.
  finishNow();
  hostUnmapped_.disconnect();
  hostDrawn_.disconnect();
  if (!host_) return;
  if (tickId_ && host_->gobj()) host_->remove_tick_callback(tickId_);
  tickId_ = 0;
  host_->remove_destroy_notify_callback(this);
  host_ = nullptr;
}

void ThemeController::finishNow() {
  const bool fading = fade_.has_value();
  fade_.reset();
  if (pending_) {
    pending_ = false;
    loadTarget();
  }
  // A running tick callback ends itself on its next call.
  if (fading && host_ && host_->gobj()) host_->queue_draw();
}

void ThemeController::apply() {
  if (!canAnimate()) {
    finishNow();
    loadTarget();
    return;
  }
  // A change can leave the CSS as it is: going from System to Dark on a dark desktop needs no
  // fade. A change already pending still goes on to its frame.
  if (!pending_ && rulesApplied() && current().paletteCss() == appliedPalette_) return;
  // The old look can be captured only while GTK draws the host.
  pending_ = true;
  host_->queue_draw();
}

bool ThemeController::canAnimate() const {
  // Each test guards a way to get stuck or fail: without a mapped host or a frame clock, no frame
  // would come to take the pending change.
  if (!host_ || duration_.count() <= 0 || !host_->get_mapped() || !host_->get_frame_clock()) return false;
  if (screen_) {
    auto settings = Gtk::Settings::get_for_screen(screen_);
    if (settings && !settings->property_gtk_enable_animations().get_value()) return false;
  }
  return true;
}

bool ThemeController::onHostDrawn(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto clock = host_->get_frame_clock();
  if (!clock) return false;
  const std::int64_t now = clock->get_frame_time();
  // Painted before the capture check, because capture() draws the host again and re-enters this
  // handler: the inner call lays the running fade into the picture, then returns at the capturing_
  // test.
  if (fade_) fade_->paintOver(cr, now);
  if (!pending_ || capturing_) return false;
  pending_ = false;
  // What is on screen now, a fade in progress included, is where the new change starts.
  capturing_ = true;
  auto before = ThemeCrossFade::capture(*host_);
  capturing_ = false;
  fade_.emplace(std::move(before), now, duration_);
  loadTarget();
  // A callback left from an earlier fade is reused, so two never run at once.
  if (!tickId_) tickId_ = host_->add_tick_callback(sigc::mem_fun(*this, &ThemeController::onTick));
  return false;
}

bool ThemeController::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  if (!fade_) {
    tickId_ = 0;
    return false;
  }
  // Asked for before the end is tested, so one more frame is drawn after the fade is dropped,
  // showing the new look alone.
  host_->queue_draw();
  if (fade_->finishedAt(clock->get_frame_time())) {
    fade_.reset();
    tickId_ = 0;
    return false;
  }
  return true;
}

bool ThemeController::rulesApplied() const {
  // The rules differ between targets only in their fonts: comparing those
  // spares building the whole sheet on every change of colour.
  return ruleSheetLoads_ > 0 && current().fontFamilies() == appliedFonts_;
}

void ThemeController::loadTarget() {
  auto loadInto = [](const Glib::RefPtr<Gtk::CssProvider>& provider, const std::string& css) {
    if (!provider) return;
    try {
      provider->load_from_data(css);
    } catch (const Glib::Error& error) {
      log::warning(std::string("Theme CSS rejected: ") + error.what().raw());
    }
  };
  if (!rulesApplied()) {
    // Recorded before loading, so a sheet GTK rejects is logged once and not parsed again for the
    // same target.
    appliedFonts_ = current().fontFamilies();
    appliedRules_ = current().rulesCss();
    ++ruleSheetLoads_;
    loadInto(rules_, appliedRules_);
  }
  if (std::string palette = current().paletteCss(); palette != appliedPalette_) {
    appliedPalette_ = std::move(palette);
    loadInto(palette_, appliedPalette_);
  }
}

}  // namespace quorlen::ui
