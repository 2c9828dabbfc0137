#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"

namespace quorlen::app {

// The "Mídia" control of the player page's side controls: opens the
// subtitle and audio-track settings.
class MediaButton : public Gtk::Button {
 public:
  MediaButton();

  // Offered in b2b tenants for videos with translations, descriptive
  // subtitles or an audio description.
  static bool offeredFor(const AppConfig& config, const VideoModel& video);

 private:
  Gtk::Box box_;
  Gtk::Image icon_;
  Gtk::Label text_;
};

}  // namespace quorlen::app
