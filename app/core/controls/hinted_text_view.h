#pragma once

#include <string>

#include <gtkmm/textview.h>

namespace quorlen::app {

// A multi-line text field that draws a faint hint while it is empty, as GTK 3
// text views have no placeholder of their own, and its frame, which GTK 3
// does not draw for a text view. The hint is also the field's accessible
// description.
class HintedTextView : public Gtk::TextView {
 public:
  HintedTextView(std::string hint, int lines);

  const std::string& hint() const { return hint_; }
  std::string text() const;
  void setText(const std::string& text);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string hint_;
};

}  // namespace quorlen::app
