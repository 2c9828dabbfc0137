/*
 * Draws a turning ring whose angle comes from the frame clock. Starting, stopping, mapping and
 * unmapping all end in updateTicking, which alone adds the tick callback and, outside the
 * destructor, removes it. Each tick stores the angle and queues a redraw, and on_draw paints from
 * that stored state. The spoken name follows a separate path through speak.
 */
#include "app/core/controls/activity_spinner.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <atkmm/object.h>
#include <gtkmm/settings.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/localization_scope.h"

namespace quorlen::app {

namespace {

constexpr gint64 kTurnMicroseconds = 1'000'000;

// With no settings object to ask, animations count as enabled.
bool animationsEnabled(Gtk::Widget& widget) {
  auto settings = widget.get_settings();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

}  // namespace

ActivitySpinner::ActivitySpinner(int size) {
  set_size_request(size, size);
  get_style_context()->add_class("activity-spinner");
  get_accessible()->set_role(Atk::ROLE_ANIMATION);
  LocalizationScope::applyTexts(*this, [this](const AppLocalizations& texts) { speak(texts); });
}

void ActivitySpinner::setSpokenName(std::function<std::string(const AppLocalizations&)> name) {
  spokenName_ = std::move(name);
  speak(LocalizationScope::textsOf(*this));
}

void ActivitySpinner::speak(const AppLocalizations& texts) {
  get_accessible()->set_name(spokenName_ ? spokenName_(texts) : std::string(texts.controlLoading()));
}

ActivitySpinner::~ActivitySpinner() {
  if (tickId_) remove_tick_callback(tickId_);
}

void ActivitySpinner::start() {
  // Calls do not nest: one stop ends the spinning however many starts came before.
  if (spinning_) return;
  spinning_ = true;
  updateTicking();
  queue_draw();
}

void ActivitySpinner::stop() {
  if (!spinning_) return;
  spinning_ = false;
  updateTicking();
  queue_draw();
}

void ActivitySpinner::setColor(std::optional<ui::Color> color) {
  color_ = color;
  queue_draw();
}

void ActivitySpinner::on_map() {
  Gtk::DrawingArea::on_map();
  // After the base class, because updateTicking reads the mapped state that the base call sets.
  updateTicking();
}

void ActivitySpinner::on_unmap() {
  Gtk::DrawingArea::on_unmap();
  updateTicking();
}

// The clock only runs while a spinning ring is on screen.
void ActivitySpinner::updateTicking() {
  // The animation setting is read only here, so a change to it takes effect at the next start,
  // stop, map or unmap.
  const bool wanted = spinning_ && get_mapped() && animationsEnabled(*this);
  if (wanted && !tickId_) {
    tickId_ = add_tick_callback(sigc::mem_fun(*this, &ActivitySpinner::onTick));
  } else if (!wanted && tickId_) {
    // The id is zeroed as it is removed, so a later start can add a new callback and the
    // destructor does not remove the old one again.
    remove_tick_callback(std::exchange(tickId_, 0));
  }
}

bool ActivitySpinner::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  // The angle comes from the time itself, not from a count of frames, so dropped frames do not
  // slow the ring: 12,250,000 µs leaves 250,000, a quarter turn.
  turn_ = static_cast<double>(clock->get_frame_time() % kTurnMicroseconds) / kTurnMicroseconds;
  queue_draw();
  return true;
}

bool ActivitySpinner::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // A stopped ring paints nothing but keeps its requested size, so its neighbours do not move.
  if (!spinning_) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double side = std::min(width, height);
  if (side < 4) return true;
  const double line = std::max(1.5, side / 10);
  // Half the stroke lies outside the path. For a side of 16 the line is 1.6 and the radius 7.2, so
  // the outer edge lands at 8, just inside the box.
  const double radius = (side - line) / 2;

  double r, g, b, a;
  if (color_) {
    r = color_->red() / 255.0;
    g = color_->green() / 255.0;
    b = color_->blue() / 255.0;
    a = color_->alpha() / 255.0;
  } else {
    const Gdk::RGBA rgba = get_style_context()->get_color(get_state_flags());
    r = rgba.get_red();
    g = rgba.get_green();
    b = rgba.get_blue();
    a = rgba.get_alpha();
  }
  cr->save();
  cr->translate(width / 2, height / 2);
  cr->rotate(turn_ * 2 * M_PI);
  cr->set_line_width(line);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  // A faint full ring under a bright three-quarter arc.
  cr->set_source_rgba(r, g, b, a * 0.2);
  cr->arc(0, 0, radius, 0, 2 * M_PI);
  cr->stroke();
  cr->set_source_rgba(r, g, b, a);
  cr->arc(0, 0, radius, 0, 1.5 * M_PI);
  cr->stroke();
  cr->restore();
  return true;
}

}  // namespace quorlen::app
