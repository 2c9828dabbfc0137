#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include "app/core/models/app_config.h"
#include "app/core/models/video_model.h"
#include "platform/ui/overlays/dialog_handle.h"

namespace quorlen::app {

// The player page's subtitle and audio-track settings. A choice is handed to
// the page at once and the dialog stays open; its lists always show what the
// page has in force (a choice shows once its track is on).
class MediaSettingsDialog : public Gtk::Box {
 public:
  using Mode = std::optional<std::string>;
  struct Entry {
    std::string label;
    Mode value;
    bool operator==(const Entry&) const = default;
  };
  struct Page {
    std::function<Mode()> subtitleMode;
    std::function<Mode()> audioMode;
    std::function<void(Mode)> chooseSubtitles;
    std::function<void(Mode)> chooseAudio;
  };

  MediaSettingsDialog(ui::DialogHandle<bool> handle, const VideoModel& video, Page page);

  // Offered in b2b tenants for videos with translations, descriptive
  // subtitles or an audio description.
  static bool offeredFor(const AppConfig& config, const VideoModel& video);

  // The entries of both lists, in order.
  static std::vector<Entry> subtitleEntries(const VideoModel& video);
  static std::vector<Entry> audioEntries(const VideoModel& video);

  // Shows the page's current choices again.
  void rebuild();

  // The rows, in order, for tests and the accessibility tree.
  const std::vector<std::unique_ptr<Gtk::RadioButton>>& subtitleRows() const { return subtitleRows_; }
  const std::vector<std::unique_ptr<Gtk::RadioButton>>& audioRows() const { return audioRows_; }
  Gtk::Button& okButton() { return ok_; }

 private:
  void fill(Gtk::Box& list, std::vector<std::unique_ptr<Gtk::RadioButton>>& rows, const std::vector<Entry>& entries,
            bool subtitles);
  void sync(std::vector<std::unique_ptr<Gtk::RadioButton>>& rows, const std::vector<Entry>& entries, const Mode& mode);

  Page page_;
  std::vector<Entry> subtitleEntries_;
  std::vector<Entry> audioEntries_;
  bool syncing_ = false;
  Gtk::Label title_;
  Gtk::Label subtitleHeading_;
  Gtk::Box subtitleList_;
  Gtk::Label audioHeading_;
  Gtk::Box audioList_;
  Gtk::Button ok_;
  std::vector<std::unique_ptr<Gtk::RadioButton>> subtitleRows_;
  std::vector<std::unique_ptr<Gtk::RadioButton>> audioRows_;
};

}  // namespace quorlen::app
