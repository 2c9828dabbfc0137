#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/core/models/video_model.h"

namespace quorlen::app {

class AppLocalizations;

// One stored video in the offline library: a placeholder panel, the title,
// the size, the quiz tag and the play and delete buttons.
class OfflineVideoCard : public Gtk::Box {
 public:
  // `entry` is one metadata entry of the offline store.
  OfflineVideoCard(const nlohmann::ordered_json& entry, const AppLocalizations& texts,
                   std::function<void(const VideoModel&)> onPlay,
                   std::function<void(const std::string& videoId)> onDelete);

  // The entry's details as a video with the entry's id; details that do not
  // decode give a video without details, so the card can still be deleted.
  static VideoModel videoOf(const nlohmann::ordered_json& entry);
  // The entry's "fileSize" in bytes; 0 when absent or not a count.
  static std::uint64_t fileSizeOf(const nlohmann::ordered_json& entry);
  // Bytes as mebibytes with one decimal, whatever the process locale.
  static std::string formatSize(std::uint64_t bytes);

  const VideoModel& video() const { return video_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& sizeLabel() { return size_; }
  Gtk::Label& quizTag() { return quiz_; }
  Gtk::Button& playButton() { return play_; }
  Gtk::Button& deleteButton() { return delete_; }

 private:
  VideoModel video_;
  Gtk::Box panel_;
  Gtk::Box details_;
  Gtk::Label title_;
  Gtk::Box sizeRow_;
  Gtk::Label size_;
  Gtk::Label quiz_;
  Gtk::Box actions_;
  Gtk::Button play_;
  Gtk::Button delete_;
};

}  // namespace quorlen::app
