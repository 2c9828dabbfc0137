/*
 * Builds the control bar and translates between widget values and the player's units: seconds on
 * the seek bar become milliseconds, and the volume button's 0 to 1 becomes 0 to 100. User actions
 * leave as signals, while the setters carry state the other way. What a setter writes must not
 * come back as a request, which settingVolume_ and the seek bar's change-value signal ensure.
 * Accessible names are worked out again whenever the state behind them changes.
 */
#include "platform/media/video_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <atkmm/object.h>

namespace quorlen::media {

// The range counts seconds, with steps of 1 and pages of 5. It starts empty, and the bar stays
// insensitive until setDuration() gives a positive length.
VideoControls::VideoControls() : seekRange_(Gtk::Adjustment::create(0, 0, 0, 1, 5, 0)), seekBar_(seekRange_) {
  set_valign(Gtk::ALIGN_END);
  bar_.get_style_context()->add_class("osd");
  bar_.set_border_width(6);
  bar_.set_margin_start(8);
  bar_.set_margin_end(8);
  bar_.set_margin_bottom(8);

  playIcon_.set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
  playButton_.set_image(playIcon_);
  playButton_.set_relief(Gtk::RELIEF_NONE);
  playButton_.signal_clicked().connect([this] { playPause_.emit(); });

  positionLabel_.set_text(formatTime(Milliseconds(0)));
  durationLabel_.set_text(formatTime(Milliseconds(0)));
  // Room for "mm:ss" from the start, so the bar keeps its layout as time goes.
  positionLabel_.set_width_chars(5);
  durationLabel_.set_width_chars(5);

  seekBar_.set_draw_value(false);
  seekBar_.set_hexpand(true);
  seekBar_.set_sensitive(false);
  // Connected ahead of the scale's own handlers, because those may consume the press and release;
  // returning false still lets them run.
  seekBar_.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        dragging_ = true;
        return false;
      },
      false);
  seekBar_.signal_button_release_event().connect(
      [this](GdkEventButton*) {
        dragging_ = false;
        return false;
      },
      false);
  // change-value fires for the user's moves only, never for setPosition().
  seekBar_.signal_change_value().connect([this](Gtk::ScrollType, double value) {
    // The reported value is not yet limited to the range. After clamping, 12.3456 s becomes 12346
    // ms.
    const double clamped = std::clamp(value, seekRange_->get_lower(), seekRange_->get_upper());
    seek_.emit(Milliseconds(std::llround(clamped * 1000.0)));
    return false;
  });

  // Set before the handler is connected, so this first value reports nothing.
  volumeButton_.set_value(1.0);
  volumeButton_.signal_value_changed().connect([this](double value) {
    if (!settingVolume_) volumeChanged_.emit(std::clamp(value, 0.0, 1.0) * 100.0);
  });

  fullscreenIcon_.set_from_icon_name("view-fullscreen-symbolic", Gtk::ICON_SIZE_BUTTON);
  fullscreenButton_.set_image(fullscreenIcon_);
  fullscreenButton_.set_relief(Gtk::RELIEF_NONE);
  fullscreenButton_.signal_clicked().connect([this] { fullscreen_.emit(); });

  bar_.pack_start(playButton_, false, false);
  bar_.pack_start(positionLabel_, false, false);
  bar_.pack_start(seekBar_, true, true);
  bar_.pack_start(durationLabel_, false, false);
  bar_.pack_start(volumeButton_, false, false);
  bar_.pack_start(fullscreenButton_, false, false);
  set_visible_window(false);
  add(bar_);
  show_all_children();
  applyNames();
}

void VideoControls::setNames(Names names) {
  names_ = std::move(names);
  applyNames();
}

void VideoControls::applyNames() {
  playButton_.get_accessible()->set_name(playing_ ? names_.pause : names_.play);
  seekBar_.get_accessible()->set_name(names_.seek);
  volumeButton_.get_accessible()->set_name(names_.volume);
  fullscreenButton_.get_accessible()->set_name(isFullscreen_ ? names_.exitFullscreen : names_.fullscreen);
}

void VideoControls::setPlaying(bool playing) {
  playIcon_.set_from_icon_name(playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic",
                               Gtk::ICON_SIZE_BUTTON);
  // Stored before applyNames(), which picks the button's name from it.
  playing_ = playing;
  applyNames();
}

void VideoControls::setPosition(Milliseconds position) {
  // Positions arrive every frame; the text changes once a second, and a
  // label re-measures the whole window each time it is set.
  const std::string text = formatTime(position);
  if (positionLabel_.get_text() != text) positionLabel_.set_text(text);
  // While the user holds the slider, playback must not pull it away; the label goes on following
  // playback.
  if (!dragging_) seekRange_->set_value(static_cast<double>(position.count()) / 1000.0);
}

void VideoControls::setDuration(Milliseconds duration) {
  const std::string text = formatTime(duration);
  if (durationLabel_.get_text() != text) durationLabel_.set_text(text);
  // A negative length counts as 0, and without a positive length the bar is insensitive, as there
  // is nothing to seek in.
  seekRange_->set_upper(static_cast<double>(std::max<Milliseconds::rep>(duration.count(), 0)) / 1000.0);
  seekBar_.set_sensitive(duration.count() > 0);
}

// The flag silences the value-changed handler, which runs inside set_value(); otherwise a volume
// coming from the player would go back to it as a user request. 50 becomes 0.5.
void VideoControls::setVolume(double volume) {
  settingVolume_ = true;
  volumeButton_.set_value(std::clamp(volume, 0.0, 100.0) / 100.0);
  settingVolume_ = false;
}

void VideoControls::setFullscreen(bool fullscreen) {
  fullscreenIcon_.set_from_icon_name(fullscreen ? "view-restore-symbolic" : "view-fullscreen-symbolic",
                                     Gtk::ICON_SIZE_BUTTON);
  isFullscreen_ = fullscreen;
  applyNames();
}

void VideoControls::setCompact(bool compact) {
  positionLabel_.set_visible(!compact);
  durationLabel_.set_visible(!compact);
  volumeButton_.set_visible(!compact);
}

// Fractions of a second are cut off and negative times show as zero: 65999 ms gives "1:05",
// 3725000 ms gives "1:02:05".
std::string VideoControls::formatTime(Milliseconds time) {
  const long long total = std::max<long long>(time.count(), 0) / 1000;
  const long long hours = total / 3600;
  const long long minutes = (total / 60) % 60;
  const long long seconds = total % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
  }
  return text;
}

// Returning true ends the event here, so it does not travel up to the widgets around the bar.
bool VideoControls::on_button_press_event(GdkEventButton*) { return true; }

}  // namespace quorlen::media
