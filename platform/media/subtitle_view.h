#pragma once

#include <string>

#include <gtkmm/label.h>

namespace quorlen::media {

// The player's built-in subtitle line: white 32-point text on translucent
// black, centred. Text is always plain (never Pango markup); hidden when
// empty.
class SubtitleView : public Gtk::Label {
 public:
  SubtitleView();

  // Invalid UTF-8 is repaired rather than refused: a cue must never take the
  // surface down.
  void setText(const std::string& text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace quorlen::media
