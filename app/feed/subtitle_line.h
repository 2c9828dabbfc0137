#pragma once

#include <string>

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

namespace quorlen::app {

// The cue text over the video: centred on a black panel at 60 % opacity.
// Descriptive subtitles are 17-point bold white over a black outline; the
// others are 16-point bold white with a drop shadow.
class SubtitleLine : public Gtk::EventBox {
 public:
  SubtitleLine();

  // Shows `text` (plain text) or, when it is empty, hides the line.
  void show(const std::string& text, bool descriptive);
  Gtk::Label& label() { return label_; }
  bool descriptive() const { return descriptive_; }

 private:
  bool drawOutline(const Cairo::RefPtr<Cairo::Context>& cr);

  Glib::RefPtr<Gtk::CssProvider> descriptiveCss_;
  Glib::RefPtr<Gtk::CssProvider> plainCss_;
  Gtk::Label label_;
  std::string text_;
  bool descriptive_ = false;
  bool styled_ = false;
};

}  // namespace quorlen::app
