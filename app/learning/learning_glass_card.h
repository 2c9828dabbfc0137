#pragma once

#include <gtkmm/box.h>

namespace quorlen::app {

// The hub's translucent card: the frame of every card and empty state of its
// tabs, rounded (20 pixels unless told) with an inner spacing.
class LearningGlassCard : public Gtk::Box {
 public:
  explicit LearningGlassCard(Gtk::Widget& content, int padding = 16, int radius = 20, int margin = 0);
};

}  // namespace quorlen::app
