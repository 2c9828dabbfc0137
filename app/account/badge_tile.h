#pragma once

#include <string>

#include <gtkmm/button.h>

#include "app/core/models/badge_model.h"
#include "platform/ui/theme/color.h"

namespace quorlen::app {

// One badge of the grid: a circle with its symbol over its name, in the
// badge's colour when unlocked and greyed out when locked. As tall as its
// width allows at a width-to-height ratio of 0.8.
//
// The face is drawn by the button itself rather than made of image, label
// and overlay widgets: a company has dozens of badges, and a widget per element made the
// grid the slowest part of the profile page to show.
class BadgeTile : public Gtk::Button {
 public:
  static constexpr double kAspect = 0.8;

  BadgeTile(const BadgeModel& badge, const char* iconName, ui::Color colour);

  const std::string& name() const { return name_; }
  const std::string& iconName() const { return iconName_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // The circle with its symbol, `side` pixels square.
  Cairo::RefPtr<Cairo::Surface> medallion(const Cairo::RefPtr<Cairo::Surface>& target, int side);

  bool unlocked_;
  ui::Color colour_;
  std::string name_;
  std::string iconName_;
};

}  // namespace quorlen::app
