#pragma once

#include <gtkmm/entry.h>
#include <sigc++/trackable.h>

#include "platform/ui/widgets/glyph.h"

namespace quorlen::ui {

// Shows one of the program's glyphs as an entry's icon. An entry takes only
// a picture, not a drawing: the glyph is painted at the entry's scale in the
// colour CSS gives the icon, and painted again when the entry's style or
// scale changes (another scheme, a state with another colour).
// Keep it beside the entry and let it go first.
class EntryGlyph : public sigc::trackable {
 public:
  EntryGlyph(Gtk::Entry& entry, Gtk::EntryIconPosition position, Glyph glyph);

  static constexpr int kSize = 16;

 private:
  void paint();
  Gdk::RGBA iconColor() const;

  Gtk::Entry& entry_;
  Gtk::EntryIconPosition position_;
  Glyph glyph_;
  // What the picture shown was painted with (scale 0: none yet).
  Gdk::RGBA paintedColor_;
  int paintedScale_ = 0;
};

}  // namespace quorlen::ui
