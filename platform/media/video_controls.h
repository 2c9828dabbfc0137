#pragma once

#include <chrono>
#include <string>

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/volumebutton.h>

namespace quorlen::media {

// The player's standard control bar: play/pause, position, seek bar,
// duration, volume and the full-screen toggle. It only shows state and
// reports requests; VideoSurface connects it to the player.
class VideoControls : public Gtk::EventBox {
 public:
  using Milliseconds = std::chrono::milliseconds;

  // What assistive technologies call the controls; the app gives them in
  // the user's language (without it GTK names them in English).
  struct Names {
    std::string play = "Reproduzir";
    std::string pause = "Pausar";
    std::string seek = "Posição do vídeo";
    std::string volume = "Volume";
    std::string fullscreen = "Tela cheia";
    std::string exitFullscreen = "Sair da tela cheia";
  };

  VideoControls();

  void setNames(Names names);
  void setPlaying(bool playing);
  void setPosition(Milliseconds position);
  void setDuration(Milliseconds duration);
  void setVolume(double volume);
  void setFullscreen(bool fullscreen);
  // Narrow surfaces keep only play/pause, the seek bar and full screen.
  void setCompact(bool compact);

  sigc::signal<void()>& signalPlayPause() { return playPause_; }
  sigc::signal<void(Milliseconds)>& signalSeek() { return seek_; }
  sigc::signal<void(double)>& signalVolume() { return volumeChanged_; }
  sigc::signal<void()>& signalFullscreen() { return fullscreen_; }

  Gtk::Button& playButton() { return playButton_; }
  Gtk::Scale& seekBar() { return seekBar_; }
  Gtk::Label& positionLabel() { return positionLabel_; }
  Gtk::Label& durationLabel() { return durationLabel_; }
  Gtk::VolumeButton& volumeButton() { return volumeButton_; }
  Gtk::Button& fullscreenButton() { return fullscreenButton_; }

  // "m:ss", or "h:mm:ss" from one hour.
  static std::string formatTime(Milliseconds time);

 protected:
  // Clicks on the bar are not taps on the picture behind it.
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button playButton_;
  Gtk::Image playIcon_;
  Gtk::Label positionLabel_;
  Glib::RefPtr<Gtk::Adjustment> seekRange_;
  Gtk::Scale seekBar_;
  Gtk::Label durationLabel_;
  Gtk::VolumeButton volumeButton_;
  Gtk::Button fullscreenButton_;
  Gtk::Image fullscreenIcon_;
  void applyNames();

  Names names_;
  bool playing_ = false;
  bool isFullscreen_ = false;
  bool dragging_ = false;
  bool settingVolume_ = false;

  sigc::signal<void()> playPause_;
  sigc::signal<void(Milliseconds)> seek_;
  sigc::signal<void(double)> volumeChanged_;
  sigc::signal<void()> fullscreen_;
};

}  // namespace quorlen::media
