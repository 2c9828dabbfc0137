#pragma once

#include <optional>

#include <glibmm/ustring.h>
#include <gtkmm/label.h>

namespace quorlen::ui {

// A label that may be shortened with "…" to fit keeps its whole text one
// hover away: while it is cut, its tooltip shows the text in full. A tooltip
// the page sets on the label itself still wins.
class ShortenedText {
 public:
  static void ellipsize(Gtk::Label& label, Pango::EllipsizeMode mode = Pango::ELLIPSIZE_END);

  // What the tooltip shows now: the whole text while the label is cut and
  // has no tooltip of its own, nothing otherwise.
  static std::optional<Glib::ustring> tooltipFor(Gtk::Label& label);
};

}  // namespace quorlen::ui
