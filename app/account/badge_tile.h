#pragma once

#include <functional>

#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "app/core/models/badge_model.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// One badge of the grid: a circle with its symbol over its name, in the
// badge's colour when unlocked and greyed out when locked. As tall as its
// width allows at a width-to-height ratio of 0.8.
class BadgeTile : public Gtk::Button {
 public:
  static constexpr double kAspect = 0.8;

  BadgeTile(const BadgeModel& badge, const char* iconName, ui::Color colour);

  const Gtk::Label& nameLabel() const { return name_; }
  const Gtk::Image& icon() const { return icon_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  bool drawCircle(const Cairo::RefPtr<Cairo::Context>& cr);

  bool unlocked_;
  ui::Color colour_;
  Gtk::Box column_;
  Gtk::Overlay circle_;
  Gtk::DrawingArea disc_;
  Gtk::Image icon_;
  Gtk::Label name_;
};

}  // namespace quorlen::app
