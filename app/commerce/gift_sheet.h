#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The sheet that sends a gift to the creator of a video, shown inside a
// bottom sheet.
class GiftSheet : public Gtk::Box {
 public:
  explicit GiftSheet(std::string videoId);

  const std::string& videoId() const { return videoId_; }

 private:
  std::string videoId_;
  Gtk::Label title_;
  Gtk::Label video_;
};

}  // namespace quorlen::app
