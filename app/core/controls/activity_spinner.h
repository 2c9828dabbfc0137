#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtkmm/drawingarea.h>

#include "platform/ui/theme/color.h"

namespace quorlen::app {

class AppLocalizations;

// A busy indicator drawn in code: an arc turning once a second on the frame
// clock. GTK's own spinner draws an SVG icon, and the first one shown loads
// the SVG renderer, about 6 MB of resident memory for one small ring.
class ActivitySpinner : public Gtk::DrawingArea {
 public:
  explicit ActivitySpinner(int size = 16);
  ~ActivitySpinner() override;

  void start();
  void stop();
  bool spinning() const { return spinning_; }
  // Without a colour the ring takes the text colour of its place.
  void setColor(std::optional<ui::Color> color);
  // What a screen reader says of it, in the language of its screen and
  // after each change: "Carregando" ("Loading", …) unless `name` tells what
  // loads.
  void setSpokenName(std::function<std::string(const AppLocalizations&)> name);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void updateTicking();
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  void speak(const AppLocalizations& texts);

  std::function<std::string(const AppLocalizations&)> spokenName_;
  bool spinning_ = false;
  std::optional<ui::Color> color_;
  guint tickId_ = 0;
  double turn_ = 0;  // fraction of a full turn
};

}  // namespace quorlen::app
